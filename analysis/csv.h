#pragma once

// CSV as spreadsheets read it (RFC 4180): fields with a comma, a quote, a CR or an LF are
// quoted and their quotes doubled; lines end with CR LF. Texts go out as UTF-8.

#include <span>
#include <string>
#include <string_view>

#include "analysis/comparison.h"
#include "analysis/deal_snapshot.h"

namespace tavro::analysis {

// Spreadsheets on Chinese systems take a file for GBK unless it starts with this.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

std::string CsvField(std::string_view utf8);
std::string CsvLine(std::span<const std::string> fields);

// A number as a plain decimal of at most ten significant digits, without trailing zeros or
// an exponent ("52", "49.13", "0.0001"); the empty text for NaN or infinity.
std::string PlainNumber(double value);

// The deal table's columns, as its header row names them.
inline constexpr std::string_view kDealColumns[] = {"标题", "单价", "数值", "单位", "金额（元）", "链接"};

// Every deal of the snapshot, a header row first, UTF-8 without the byte-order mark.
std::string DealsCsv(const DealSnapshot& snapshot);

// A server's state as the comparison table says it: "完成", "等待中", "失败：<reason>" (UTF-8).
std::string ServerState(const ServerRow& row);

inline constexpr std::string_view kComparisonColumns[] = {
    "服务器", "站点笔数", "成交笔数", "成交额（元）", "最低单价", "中位单价", "最高单价", "加权均价", "状态"};
// One line per server; prices in the site's terms of the comparison's common form.
std::string ComparisonCsv(const Comparison& comparison);

inline constexpr std::string_view kRankingColumns[] = {"游戏名", "交易额", "状态"};
std::string RankingCsv(const Ranking& ranking);

}  // namespace tavro::analysis
