#include "history/series_csv.h"

#include "analysis/csv.h"
#include "scrape/gbk.h"

namespace tavro::history {
namespace {

analysis::CsvCell Number(const std::optional<double>& value) {
    return analysis::CsvNumber(value ? analysis::PlainNumber(*value) : std::string());
}

}  // namespace

std::string SeriesCsv(const Series& series) {
    static const std::string kHeader[] = {"time", "form", "unit",      "median",   "p25",  "p75",
                                          "min",  "max",  "new_deals", "turnover", "state"};
    std::string csv = analysis::CsvLine(kHeader);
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
