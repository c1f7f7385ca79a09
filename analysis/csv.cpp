#include "analysis/csv.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "analysis/price.h"
#include "scrape/gbk.h"

namespace tavro::analysis {
namespace {

constexpr int kSignificantDigits = 10;

}  // namespace

std::string CsvField(std::string_view utf8) {
    if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(utf8);
    std::string quoted = "\"";
    for (const char c : utf8) {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

std::string CsvLine(std::span<const std::string> fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line.push_back(',');
        line += CsvField(fields[i]);
    }
    line += "\r\n";
    return line;
}

std::string PlainNumber(double value) {
    if (!std::isfinite(value)) return {};
    if (value == 0) return "0";
    // Ten significant digits: a value worked out from the page's texts (77.70 ÷ 10) reads as
    // the site would write it (7.77), not as its binary neighbour (7.7700000000000005).
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    const int decimals = std::max(0, kSignificantDigits - 1 - magnitude);
    char buffer[400];  // the longest fixed form of a double
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc()) return {};
    std::string text(buffer, end);
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

std::string DealsCsv(const DealSnapshot& snapshot) {
    std::vector<std::string> fields(std::begin(kDealColumns), std::end(kDealColumns));
    std::string csv = CsvLine(fields);
    for (const DealRow& row : snapshot.rows) {
        const Price price = ParsePrice(row.unitPrice);
        const bool known = price.form != PriceForm::Unrecognised;
        fields = {scrape::DecodeGbk(row.title),
                  scrape::DecodeGbk(row.unitPrice),
                  known ? PlainNumber(price.value) : std::string(),
                  known ? scrape::DecodeGbk(price.unit) : std::string(),
                  PlainNumber(AmountValue(row.amount)),
                  scrape::DecodeGbk(row.link)};
        csv += CsvLine(fields);
    }
    return csv;
}

std::string ServerState(const ServerRow& row) {
    switch (row.state) {
        case ServerRow::State::Waiting:
            return "等待中";
        case ServerRow::State::Compared:
            return "完成";
        case ServerRow::State::Failed:
            return "失败：" + scrape::DecodeGbk(row.failure);
    }
    return {};
}

std::string ComparisonCsv(const Comparison& comparison) {
    std::vector<std::string> fields(std::begin(kComparisonColumns), std::end(kComparisonColumns));
    std::string csv = CsvLine(fields);
    const std::optional<FormKey> key = CommonForm(comparison);
    for (const ServerRow& row : comparison.rows) {
        const FormStatistics* form = key ? FormOf(row, *key) : nullptr;
        auto price = [&](double v) {
            return form != nullptr ? scrape::DecodeGbk(FormatPrice(form->form, v, form->unit))
                                   : std::string();
        };
        const bool compared = row.state == ServerRow::State::Compared;
        fields = {scrape::DecodeGbk(row.server.name),
                  scrape::DecodeGbk(row.siteCount),
                  compared ? std::to_string(row.deals) : std::string(),
                  compared ? PlainNumber(row.turnover) : std::string(),
                  form ? price(form->min) : std::string(),
                  form ? price(form->median) : std::string(),
                  form ? price(form->max) : std::string(),
                  form ? price(form->pooled) : std::string(),
                  ServerState(row)};
        csv += CsvLine(fields);
    }
    return csv;
}

std::string RankingCsv(const Ranking& ranking) {
    std::vector<std::string> fields(std::begin(kRankingColumns), std::end(kRankingColumns));
    std::string csv = CsvLine(fields);
    for (const RankedGame& game : ranking.games) {
        fields = {scrape::DecodeGbk(game.name), scrape::DecodeGbk(game.total),
                  game.fetched ? std::string("完成") : "失败：" + scrape::DecodeGbk(game.failure)};
        csv += CsvLine(fields);
    }
    return csv;
}

}  // namespace tavro::analysis
