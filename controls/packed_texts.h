#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavro::controls {

// Room for `needed`, grown geometrically: a list filled by many runs (the titles come in runs
// of a few hundred) is not copied whole for each.
inline size_t Grown(size_t capacity, size_t needed) {
    return needed <= capacity ? capacity : std::max(needed, 2 * capacity);
}

// Texts kept one after another in one growing block, each known by where it lies: a list of
// 10000 deal titles is a few allocations, not 10000. A text set again is written anew at the
// block's end; the old bytes stay until the list is cleared.
class PackedTexts {
  public:
    struct Place {
        size_t offset = 0;
        size_t size = 0;
    };

    Place Keep(std::string_view text) {
        const Place place{bytes_.size(), text.size()};
        bytes_.append(text);
        return place;
    }
    void Reserve(size_t moreBytes) { bytes_.reserve(Grown(bytes_.capacity(), bytes_.size() + moreBytes)); }
    std::string_view View(Place place) const {
        return std::string_view(bytes_).substr(place.offset, place.size);
    }
    void Clear() {
        bytes_.clear();
        // A long list's block is let go with it: a query of 10000 deals must not pin its
        // megabytes for the rest of the run.
        if (bytes_.capacity() > kKeptCapacity) bytes_.shrink_to_fit();
    }

  private:
    static constexpr size_t kKeptCapacity = 64 * 1024;
    std::string bytes_;
};

// A list box's items in order.
class PackedList {
  public:
    void Add(std::string_view text) { places_.push_back(texts_.Keep(text)); }
    // Room for a run of texts at once, so the block grows once for it.
    void Reserve(std::span<const std::string_view> texts) {
        size_t bytes = 0;
        for (const std::string_view text : texts)
            bytes += text.size();
        texts_.Reserve(bytes);
        places_.reserve(Grown(places_.capacity(), places_.size() + texts.size()));
    }
    std::string_view operator[](size_t i) const { return texts_.View(places_[i]); }
    size_t size() const { return places_.size(); }
    void Clear() {
        places_ = {};
        texts_.Clear();
    }

  private:
    PackedTexts texts_;
    std::vector<PackedTexts::Place> places_;
};

// A report view's rows, each with its columns; rows go in anywhere (the deal query inserts
// near the front), so they are kept in a deque, small and plain so that shifting them is cheap.
class PackedRows {
  public:
    void Insert(size_t at, std::string_view title) {
        const Row row{texts_.Keep(title), kNoMore};
        if (at > rows_.size() / 2) {
            rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), row);
            return;
        }
        // Near the front, where the deal query inserts: in front, then stepped back into place.
        rows_.push_front(row);
        for (size_t i = 0; i < at; ++i)
            std::swap(rows_[i], rows_[i + 1]);
    }
    size_t size() const { return rows_.size(); }
    size_t ColumnCount(size_t row) const {
        const Row& r = rows_[row];
        return 1 + (r.more == kNoMore ? 0 : more_[r.more].size());
    }
    std::string_view Cell(size_t row, size_t column) const {
        const Row& r = rows_[row];
        return texts_.View(column == 0 ? r.title : more_[r.more][column - 1]);
    }
    void SetCell(size_t row, size_t column, std::string_view text) {
        Row& r = rows_[row];
        if (column == 0) {
            r.title = texts_.Keep(text);
            return;
        }
        if (r.more == kNoMore) {
            r.more = more_.size();
            more_.emplace_back();
        }
        auto& more = more_[r.more];
        if (more.size() < column) more.resize(column);
        more[column - 1] = texts_.Keep(text);
    }
    void Clear() {
        rows_ = {};
        more_ = {};
        texts_.Clear();
    }

  private:
    static constexpr size_t kNoMore = static_cast<size_t>(-1);
    // The first column apart: most rows have no other. Further columns stay where they were
    // put when rows move, the row keeping their index.
    struct Row {
        PackedTexts::Place title;
        size_t more;
    };
    PackedTexts texts_;
    std::deque<Row> rows_;
    std::vector<std::vector<PackedTexts::Place>> more_;
};

}  // namespace tavro::controls
