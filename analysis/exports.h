#pragma once

// The program's CSV files: every deal of a snapshot, a comparison, a watch, a ranking, each
// with its header row from the same table as the window's columns.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "analysis/comparison.h"
#include "analysis/csv.h"
#include "analysis/deal_snapshot.h"
#include "analysis/figures.h"
#include "analysis/ranking.h"
#include "analysis/watch.h"

namespace tavro::analysis {

// The deal table's columns, as its header row names them.
inline constexpr std::string_view kDealColumns[] = {"标题", "单价", "数值", "单位", "金额（元）", "链接"};

// Every deal of the snapshot, a header row first, UTF-8 without the byte-order mark.
std::string DealsCsv(const DealSnapshot& snapshot);
// The deals at `rows` (indices into the snapshot), in that order: what a filtered, sorted
// table shows.
std::string DealsCsv(const DealSnapshot& snapshot, std::span<const size_t> rows);

// A server's state as the comparison table says it (UTF-8): "完成", "等待中", "失败：<reason>";
// "已停止" for a row a stopped run never reached; a row priced in another form than the
// comparison's is marked "完成（计价方式不同）".
std::string ServerState(const ServerRow& row, const std::optional<FormKey>& common = std::nullopt,
                        bool stopped = false);

// A comparison's columns: the server's own, then each figure that reaches the comparison (in
// the table of figures' order), then its state.
inline constexpr std::string_view kComparisonLeadColumns[] = {
    "服务器", kDealFigureCaptions[static_cast<size_t>(DealFigure::SiteCount)],
    kDealFigureCaptions[static_cast<size_t>(DealFigure::Deals)], "成交额（元）"};
inline constexpr size_t kFirstComparisonFigureColumn = std::size(kComparisonLeadColumns);
inline constexpr size_t kComparisonStateColumn = kFirstComparisonFigureColumn + kComparisonFigures.size();
inline constexpr size_t kComparisonColumnCount = kComparisonStateColumn + 1;
constexpr std::string_view ComparisonColumn(size_t column) {
    if (column < kFirstComparisonFigureColumn) return kComparisonLeadColumns[column];
    if (column < kComparisonStateColumn)
        return kComparisonFigures[column - kFirstComparisonFigureColumn]->caption;
    return "状态";
}
// After the table's columns, the same figures for programs: the form and unit each row shows
// and its figures as plain numbers ("<field>_value"), as tavro-cli compare writes them.
// One line per server; prices in the site's terms of the form each row shows (the
// comparison's common one where the row has it).
std::string ComparisonCsv(const Comparison& comparison, bool stopped = false);

inline constexpr std::string_view kWatchColumns[] = {"时间",     "中位单价",     "25%分位", "75%分位",
                                                     "成交笔数", "成交额（元）", "状态"};
// One line per refresh of a watch, oldest first: its local time, the figures in the watch's
// form as plain numbers, and "完成" or "失败" (a failed refresh has no figures, never zeros).
std::string WatchCsv(const WatchHistory& history);

inline constexpr std::string_view kRankingColumns[] = {"游戏名", "交易额", "状态"};
std::string RankingCsv(const Ranking& ranking);

}  // namespace tavro::analysis
