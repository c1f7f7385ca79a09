#include "history/series_csv.h"

#include <vector>

#include "analysis/csv.h"
#include "scrape/gbk.h"

namespace tavro::history {
namespace {

analysis::CsvCell Number(const std::optional<double>& value) {
    return analysis::CsvNumber(value ? analysis::PlainNumber(*value) : std::string());
}

}  // namespace

std::string SeriesCsv(const Series& series) {
    const std::vector<std::string> header(kSeriesColumns.begin(), kSeriesColumns.end());
    std::string csv = analysis::CsvLine(header);
    const std::string form(analysis::FormName(series.form));
    const std::string unit = scrape::DecodeGbk(series.unit);
    for (const SeriesPoint& p : series.points) {
        const analysis::CsvCell cells[] = {
            {analysis::IsoUtc(p.at), false},
            {form, false},
            {unit, false},
            Number(p.median),
            Number(p.p25),
            Number(p.p75),
            Number(p.min),
            Number(p.max),
            analysis::CsvNumber(p.newDeals ? std::to_string(*p.newDeals) : std::string()),
            Number(p.turnover),
            {p.ok ? std::string("ok") : "failed: " + scrape::DecodeGbk(p.failure), false},
        };
        csv += analysis::CsvLine(cells);
    }
    return csv;
}

}  // namespace tavro::history
