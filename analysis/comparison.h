#pragma once

// One market compared across the servers of an area, and the hot games' turnover ranking:
// what the comparison and the ranking publish for the analysis window, each whole and never
// changed after it is published.

#include <chrono>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/deal_snapshot.h"
#include "analysis/results.h"
#include "analysis/statistics.h"

namespace tavro::analysis {

struct ServerRow {
    enum class State { Waiting, Compared, Failed };
    Named server;
    State state = State::Waiting;
    Text failure;  // GBK, why the server's page was not compared
    Text siteCount;
    size_t deals = 0;
    double turnover = 0;
    std::vector<FormStatistics> forms;  // most deals first
};

// Rows shared between the comparisons a run publishes, each never changed once made: a new
// comparison for every finished server copies pointers, not the rows finished before it.
template <typename Row>
class SharedRows {
    using Pointers = std::vector<std::shared_ptr<const Row>>;

  public:
    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Row;
        using difference_type = std::ptrdiff_t;
        using pointer = const Row*;
        using reference = const Row&;
        const_iterator() = default;
        explicit const_iterator(typename Pointers::const_iterator at) : at_(at) {}
        const Row& operator*() const { return **at_; }
        const Row* operator->() const { return at_->get(); }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(at_++); }
        bool operator==(const const_iterator&) const = default;

      private:
        typename Pointers::const_iterator at_;
    };

    const_iterator begin() const { return const_iterator(rows_.begin()); }
    const_iterator end() const { return const_iterator(rows_.end()); }
    size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const Row& operator[](size_t i) const { return *rows_[i]; }
    void push_back(Row row) { rows_.push_back(std::make_shared<const Row>(std::move(row))); }
    void Set(size_t i, Row row) { rows_[i] = std::make_shared<const Row>(std::move(row)); }
    // Whether row i is the very row of `other`, not a copy of it.
    bool Shares(size_t i, const SharedRows& other) const { return rows_[i] == other.rows_[i]; }

  private:
    Pointers rows_;
};

struct Comparison {
    Named game;
    Named area;
    Named category;
    std::chrono::system_clock::time_point startedAt;
    SharedRows<ServerRow> rows;  // the area's servers, in the list's order (at most kMaxComparedServers)
    size_t servers = 0;          // the area's servers, all of them
    size_t finished = 0;         // compared or failed
    bool running = true;
    Text progress;  // GBK: what the run is doing, or how it ended
};

// The form and unit most of the compared deals were priced in: the one the comparison shows.
struct FormKey {
    PriceForm form;
    Text unit;
};
std::optional<FormKey> CommonForm(const Comparison& comparison);
const FormStatistics* FormOf(const ServerRow& row, const FormKey& key);
// What a row shows: the comparison's common form where the row has deals in it, otherwise
// the row's own main form (marked as another form); null for a row without prices.
const FormStatistics* ShownForm(const ServerRow& row, const std::optional<FormKey>& common);
bool InCommonForm(const FormStatistics& form, const std::optional<FormKey>& common);

// The site is somebody else's: one comparison asks for at most this many servers' pages.
inline constexpr size_t kMaxComparedServers = 200;

// One box of the per-server box plot: the extremes and quartiles without outliers.
struct Box : Quartiles {
    Text server;
    double low = 0;
    double high = 0;
};
std::vector<Box> BoxesOf(const Comparison& comparison, const FormKey& key);

}  // namespace tavro::analysis
