/*
 * Describes and writes out a market's series. SeriesColumns fixes the column order shared by every
 * export: three leading columns, the history's figures in table order, then four trailing ones.
 * MedianChanges computes each point's change in median. SeriesCsv fills one row per point in that
 * column order, with captions for the header, local times, and GBK text decoded to UTF-8.
 */
#include "history/series_csv.h"

#include "analysis/csv.h"
#include "analysis/figures.h"
#include "scrape/gbk.h"

namespace tavro::history {
namespace {

analysis::CsvCell Number(const std::optional<double>& value) {
    // A missing value still becomes a numeric cell, just an empty one, so the column stays
    // numeric.
    return analysis::CsvNumber(value ? analysis::PlainNumber(*value) : std::string());
}

}  // namespace

std::vector<SeriesColumn> SeriesColumns() {
    std::vector<SeriesColumn> columns{{"time_utc", "时间"}, {"form", "计价方式"}, {"unit", "单位"}};
    for (const analysis::FormFigure* figure : analysis::kHistoryFigures)
        columns.push_back({figure->field, figure->caption});
    columns.insert(
        columns.end(),
        {{"change_pct", "较上次（%）"}, {"new_deals", "新成交"}, {"turnover", "成交额"}, {"state", "状态"}});
    return columns;
}

std::vector<std::optional<double>> MedianChanges(const Series& series) {
    std::vector<std::optional<double>> changes;
    std::optional<double> before;
    for (const SeriesPoint& p : series.points) {
        // before tracks the last point that had a median, so a point without one does not break
        // the chain. Medians 50, none, 55 give no change, no change, and then the change of 55
        // against 50.
        changes.push_back(before && p.median ? analysis::DearerPercent(series.form, *before, *p.median)
                                             : std::nullopt);
        if (p.median) before = p.median;
    }
    return changes;
}

std::string SeriesCsv(const Series& series) {
    std::vector<std::string> header;
    for (const SeriesColumn& column : SeriesColumns())
        header.emplace_back(column.caption);
    std::string csv = analysis::CsvLine(header);
    const std::string form(analysis::FormName(series.form));
    const std::string unit = scrape::DecodeGbk(series.unit);
    const std::vector<std::optional<double>> changes = MedianChanges(series);
    for (size_t i = 0; i < series.points.size(); ++i) {
        const SeriesPoint& p = series.points[i];
        std::vector<analysis::CsvCell> cells{
            analysis::CsvNumber(analysis::SpreadsheetTime(p.at, analysis::TimeZone::Local)),
            {form, false},
            {unit, false}};
        for (size_t k = 0; k < analysis::kHistoryFigures.size(); ++k)
            cells.push_back(Number(k < p.figures.size() ? p.figures[k] : std::nullopt));
        cells.push_back(Number(changes[i]));
        cells.push_back(analysis::CsvNumber(p.newDeals ? std::to_string(*p.newDeals) : std::string()));
        cells.push_back(Number(p.turnover));
        // A failed point carries its failure text, decoded from GBK, in the state column.
        cells.push_back({p.ok ? std::string("完成") : "失败：" + scrape::DecodeGbk(p.failure), false});
        csv += analysis::CsvLine(cells);
    }
    return csv;
}

}  // namespace tavro::history
