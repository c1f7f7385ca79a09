#pragma once

#include <array>
#include <vector>

#include "analysis/deal_snapshot.h"

namespace tavro::fakes {

// A deal's four values as a test writes them out (title, link, unit price, amount), owned
// here until the rows copy them into their own block.
using DealValues = std::array<scrape::Text, 4>;

inline analysis::DealRows RowsOf(const std::vector<DealValues>& values) {
    std::vector<analysis::DealRow> rows;
    rows.reserve(values.size());
    for (const DealValues& v : values)
        rows.push_back({v[0], v[1], v[2], v[3]});
    return analysis::DealRows(std::move(rows));
}

}  // namespace tavro::fakes
