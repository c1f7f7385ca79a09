/*
 * Builds the program's CSV exports as UTF-8 strings. Each function writes a header row from the
 * column tables in exports.h, then one CsvLine per deal, server, refresh or game. The site's GBK
 * texts are decoded on the way. The program's own numbers are wrapped in CsvNumber so they are
 * never formula-prefixed. Deal exports read the snapshot's lazily parsed deals, and comparison
 * exports pick each row's form through CommonForm and ShownForm.
 */
#include "analysis/exports.h"

#include <ctime>
#include <vector>

#include "analysis/price.h"
#include "scrape/gbk.h"

namespace tavro::analysis {

std::string DealsCsv(const DealSnapshot& snapshot, std::span<const size_t> rows) {
    // Copied into strings because CsvLine takes a span of std::string.
    std::vector<std::string> header(std::begin(kDealColumns), std::end(kDealColumns));
    std::string csv = CsvLine(header);
    // Parsed once for the whole export; its indices match the rows'.
    const std::span<const ParsedDeal> parsed = snapshot.rows.parsed();
    for (const size_t index : rows) {
        // Indices past the end are skipped without a line.
        if (index >= snapshot.rows.size()) continue;
        const DealRow& row = snapshot.rows[index];
        const ParsedDeal& deal = parsed[index];
        // An unrecognised price keeps the page's price text but leaves its value and unit empty.
        const bool known = deal.form != PriceForm::Unrecognised;
        const CsvCell cells[] = {{scrape::DecodeGbk(row.title)},
                                 {scrape::DecodeGbk(row.unitPrice)},
                                 CsvNumber(known ? PlainNumber(deal.value) : std::string()),
                                 {known ? scrape::DecodeGbk(deal.unit) : std::string()},
                                 CsvNumber(PlainNumber(deal.amount)),
                                 {scrape::DecodeGbk(row.link)}};
        csv += CsvLine(cells);
    }
    return csv;
}

std::string DealsCsv(const DealSnapshot& snapshot) {
    // Every index from 0 to size - 1, in page order.
    std::vector<size_t> all(snapshot.rows.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    return DealsCsv(snapshot, all);
}

std::string ServerState(const ServerRow& row, const std::optional<FormKey>& common, bool stopped) {
    switch (row.state) {
        case ServerRow::State::Waiting:
            return stopped ? "已停止" : "等待中";
        case ServerRow::State::Compared: {
            const FormStatistics* form = ShownForm(row, common);
            // The different-form mark appears only when a common form exists and the row fell back
            // to its own first form.
            return form != nullptr && common && !InCommonForm(*form, common) ? "完成（计价方式不同）"
                                                                             : "完成";
        }
        case ServerRow::State::Failed:
            return "失败：" + scrape::DecodeGbk(row.failure);
    }
    // Reached only for a state outside the enum's three.
    return {};
}

std::string ComparisonCsv(const Comparison& comparison, bool stopped) {
    std::vector<std::string> header;
    for (size_t column = 0; column < kComparisonColumnCount; ++column)
        header.emplace_back(ComparisonColumn(column));
    header.insert(header.end(), {"form", "unit"});
    for (const FormFigure* figure : kComparisonFigures)
        header.push_back(std::string(figure->field) + "_value");
    std::string csv = CsvLine(header);
    const std::optional<FormKey> common = CommonForm(comparison);
    for (const ServerRow& row : comparison.rows) {
        const FormStatistics* form = ShownForm(row, common);
        const bool compared = row.state == ServerRow::State::Compared;
        // Deals and turnover stay blank until the row is compared.
        std::vector<CsvCell> cells{{scrape::DecodeGbk(row.server.name)},
                                   {scrape::DecodeGbk(row.siteCount)},
                                   CsvNumber(compared ? std::to_string(row.deals) : std::string()),
                                   CsvNumber(compared ? PlainNumber(row.turnover) : std::string())};
        for (const FormFigure* figure : kComparisonFigures) {
            if (form == nullptr) {
                cells.push_back({std::string()});
            } else if (figure->kind == FigureKind::Count) {
                cells.push_back(CsvNumber(PlainNumber(figure->read(*form))));
            } else {
                cells.push_back(
                    {scrape::DecodeGbk(FormatPrice(form->form, figure->read(*form), form->unit))});
            }
        }
        // The state comes after the figures, at kComparisonStateColumn.
        cells.push_back({ServerState(row, common, stopped)});
        cells.push_back({form ? std::string(FormName(form->form)) : std::string()});
        cells.push_back({form ? scrape::DecodeGbk(form->unit) : std::string()});
        for (const FormFigure* figure : kComparisonFigures)
            cells.push_back(CsvNumber(form != nullptr ? PlainNumber(figure->read(*form)) : std::string()));
        csv += CsvLine(cells);
    }
    return csv;
}

std::string WatchCsv(const WatchHistory& history) {
    std::vector<std::string> header(std::begin(kWatchColumns), std::end(kWatchColumns));
    std::string csv = CsvLine(header);
    for (const WatchPoint& point : history.points()) {
        const std::string time = SpreadsheetTime(point.at, TimeZone::Local);
        // A failed refresh leaves its figure cells empty rather than writing zeros.
        auto figure = [&](double v) { return CsvNumber(point.failed ? std::string() : PlainNumber(v)); };
        // The time is written by the program, so it is passed as a number cell and never prefixed.
        const CsvCell cells[] = {CsvNumber(time),
                                 figure(point.median),
                                 figure(point.p25),
                                 figure(point.p75),
                                 CsvNumber(point.failed ? std::string() : std::to_string(point.deals)),
                                 figure(point.turnover),
                                 {point.failed ? "失败" : "完成"}};
        csv += CsvLine(cells);
    }
    return csv;
}

std::string RankingCsv(const Ranking& ranking) {
    std::vector<std::string> fields(std::begin(kRankingColumns), std::end(kRankingColumns));
    std::string csv = CsvLine(fields);
    for (const RankedGame& game : ranking.games) {
        // The total is the program's own sum, not the page's text.
        const CsvCell cells[] = {
            {scrape::DecodeGbk(game.name)},
            CsvNumber(scrape::DecodeGbk(game.total)),
            {game.fetched ? std::string("完成") : "失败：" + scrape::DecodeGbk(game.failure)}};
        csv += CsvLine(cells);
    }
    return csv;
}

}  // namespace tavro::analysis
