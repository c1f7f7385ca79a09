#include "history/series_csv.h"

#include "analysis/csv.h"
#include "scrape/gbk.h"

namespace tavro::history {
namespace {

analysis::CsvCell Number(const std::optional<double>& value) {
    return analysis::CsvNumber(value ? analysis::PlainNumber(*value) : std::string());
}

}  // namespace

std::vector<std::optional<double>> MedianChanges(const Series& series) {
    std::vector<std::optional<double>> changes;
    std::optional<double> before;
    for (const SeriesPoint& p : series.points) {
        changes.push_back(before && p.median ? analysis::DearerPercent(series.form, *before, *p.median)
                                             : std::nullopt);
        if (p.median) before = p.median;
    }
    return changes;
}

std::string SeriesCsv(const Series& series) {
    std::vector<std::string> header;
    for (const SeriesColumn& column : kSeriesColumns)
        header.emplace_back(column.caption);
    std::string csv = analysis::CsvLine(header);
    const std::string form(analysis::FormName(series.form));
    const std::string unit = scrape::DecodeGbk(series.unit);
    const std::vector<std::optional<double>> changes = MedianChanges(series);
    for (size_t i = 0; i < series.points.size(); ++i) {
        const SeriesPoint& p = series.points[i];
        const analysis::CsvCell cells[] = {
            analysis::CsvNumber(analysis::SpreadsheetTime(p.at, analysis::TimeZone::Local)),
            {form, false},
            {unit, false},
            Number(p.median),
            Number(p.p25),
            Number(p.p75),
            Number(p.min),
            Number(p.max),
            Number(changes[i]),
            analysis::CsvNumber(p.newDeals ? std::to_string(*p.newDeals) : std::string()),
            Number(p.turnover),
            {p.ok ? std::string("完成") : "失败：" + scrape::DecodeGbk(p.failure), false},
        };
        static_assert(std::size(cells) == kSeriesColumns.size());
        csv += analysis::CsvLine(cells);
    }
    return csv;
}

}  // namespace tavro::history
