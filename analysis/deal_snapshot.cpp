/*
 * Builds the single byte block behind DealRows and repoints every row into it. It parses each
 * row's price and amount once, on first use; the results are shared by all copies through parsed_.
 * It also compares markets by their keys and adds up the main window's turnover total.
 */
#include "analysis/deal_snapshot.h"

namespace tavro::analysis {

DealRows::DealRows(std::vector<DealRow> rows) : rows_(std::move(rows)) {
    // Member pointers list the four fields so that all three passes visit them in the same order.
    constexpr std::string_view DealRow::*kFields[] = {&DealRow::title, &DealRow::link, &DealRow::unitPrice,
                                                      &DealRow::amount};
    // Summing lengths first lets reserve make the block a single allocation.
    size_t size = 0;
    for (const DealRow& row : rows_) {
        for (const auto field : kFields)
            size += (row.*field).size();
    }
    auto bytes = std::make_shared<Text>();
    bytes->reserve(size);
    for (const DealRow& row : rows_) {
        for (const auto field : kFields)
            bytes->append(row.*field);
    }
    // Pointed at the block only once it is whole: no append moves it after that.
    const char* at = bytes->data();
    for (DealRow& row : rows_) {
        for (const auto field : kFields) {
            const size_t length = (row.*field).size();
            row.*field = std::string_view(at, length);
            at += length;
        }
    }
    bytes_ = std::move(bytes);
    // Copies of this list share this parse state and its once flags.
    parsed_ = std::make_shared<Parsed>();
}

// Nothing is copied, so every row must already view into `bytes`.
DealRows::DealRows(std::vector<DealRow> rows, std::shared_ptr<const Text> bytes)
    : bytes_(std::move(bytes)), rows_(std::move(rows)), parsed_(std::make_shared<Parsed>()) {}

std::span<const ParsedDeal> DealRows::parsed() const {
    // A default-constructed list has no parse state and gives an empty span.
    if (!parsed_) return {};
    // The first caller parses; concurrent callers wait until the vector is complete.
    std::call_once(parsed_->once, [this] {
        parsed_->deals.reserve(rows_.size());
        for (const DealRow& row : rows_) {
            const Price price = ParsePrice(row.unitPrice);
            parsed_->deals.push_back({price.form, price.value, price.unit, AmountValue(row.amount)});
        }
    });
    return parsed_->deals;
}

bool SameMarket(const Market& a, const Market& b) {
    return a.game.key == b.game.key && a.area.key == b.area.key && a.server.key == b.server.key &&
           a.category.key == b.category.key;
}

Text WindowTotal(std::span<const DealRow> rows) {
    scrape::RunningTotal total;
    if (rows.empty()) return total.text();
    total.Add(rows.front().amount);
    // Traced for 4 rows: amounts are added as rows 0, 3, 2, 1, the order the main window inserts
    // them.
    for (size_t i = rows.size(); i-- > 1;)
        total.Add(rows[i].amount);
    return total.text();
}

}  // namespace tavro::analysis
