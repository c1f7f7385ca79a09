#pragma once

// What one deal query cut, kept whole and never changed after it is published: the
// selection it was for, when, what the site said, and one row per deal with its four values
// side by side. Texts are the page's GBK bytes.

#include <chrono>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/price.h"
#include "analysis/results.h"
#include "scrape/text.h"

namespace tavro::analysis {

using scrape::Text;

struct DealStatistics;

struct Named {
    Text name;  // as the list shows it
    Text key;   // as the hidden twin holds it
};

// One deal's four values, viewed in the bytes of the DealRows that holds it.
struct DealRow {
    std::string_view title;
    std::string_view link;
    std::string_view unitPrice;  // as shown, e.g. "49.13元/件" or "1元=52.00金"
    std::string_view amount;     // the deal's total in yuan, as the page gives it
};

// A deal's price and amount as read from its texts: the price's form, value and unit (viewed
// in the same block), and the amount in yuan.
struct ParsedDeal {
    PriceForm form;
    double value;
    std::string_view unit;
    double amount;
};

// A deal list's rows and the one block of bytes their values are in, never changed once made:
// copies share the block, so a row stays valid as long as any copy of its list. One block
// rather than a string a value: a list of 10000 deals is two allocations, not 20000.
class DealRows {
  public:
    DealRows() = default;
    // The values the rows view, wherever they lie, are copied into the block.
    explicit DealRows(std::vector<DealRow> rows);
    // Rows whose values all lie in `bytes` (a page already in memory), kept alive by the list
    // instead of copied: for a list read once and let go, such as a comparison's page.
    DealRows(std::vector<DealRow> rows, std::shared_ptr<const Text> bytes);
    DealRows(std::initializer_list<DealRow> rows) : DealRows(std::vector<DealRow>(rows)) {}

    std::vector<DealRow>::const_iterator begin() const { return rows_.begin(); }
    std::vector<DealRow>::const_iterator end() const { return rows_.end(); }
    size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const DealRow& operator[](size_t i) const { return rows_[i]; }
    operator std::span<const DealRow>() const { return rows_; }
    // Each row's price and amount, read once on first use for every copy alike (safe from
    // several threads): the statistics, the table, the exports and the history all read these.
    std::span<const ParsedDeal> parsed() const;
    // Their statistics, computed once on first use for every copy alike: the analysis window,
    // the watch, the history and tavro-cli all read these (analysis/statistics.h).
    const DealStatistics& statistics() const;

  private:
    struct Parsed {
        std::once_flag once;
        std::vector<ParsedDeal> deals;
        std::once_flag statisticsOnce;
        std::shared_ptr<const DealStatistics> statistics;
    };
    std::shared_ptr<const Text> bytes_;
    std::vector<DealRow> rows_;
    std::shared_ptr<Parsed> parsed_;
};

enum class SnapshotState {
    Ok,
    FetchFailed,    // the page did not arrive whole; `failure` says why
    NotRecognised,  // the page arrived without a deal list
};

// Which market a deal list is of: the selection's four names and keys.
struct Market {
    Named game;
    Named area;
    Named server;  // key "-1" when no server was selected
    Named category;
};
// One market whatever its names are shown as: the keys decide, as they do for the site.
bool SameMarket(const Market& a, const Market& b);

struct DealSnapshot : Market {
    std::chrono::system_clock::time_point fetchedAt;
    SnapshotState state = SnapshotState::Ok;
    Text failure;  // GBK, empty when the state is Ok
    // The page's deal list begins, whole or not: a page the main window shows as it shows any
    // page with deals, though the analysis cannot trust one cut off before its end.
    bool listBegins = false;
    Text siteCount;  // the count the site reports, as it stands
    Text total;      // the turnover total text the main window shows
    DealRows rows;
};

// The turnover total as the main window adds it up: a text, amounts taken in the order the
// deal query inserts them (first row, then the last back to the second), "%.13g" after each
// addition. The empty text for no rows.
Text WindowTotal(std::span<const DealRow> rows);

}  // namespace tavro::analysis
