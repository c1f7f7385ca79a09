#pragma once

// One market compared across the servers of an area, and the hot games' turnover ranking:
// what the comparison and the ranking publish for the analysis window, each whole and never
// changed after it is published.

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/deal_snapshot.h"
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

struct Comparison {
    Named game;
    Named area;
    Named category;
    std::chrono::system_clock::time_point startedAt;
    std::vector<ServerRow> rows;  // the area's servers, in the list's order
    size_t finished = 0;          // compared or failed
    bool running = true;
    Text progress;  // GBK: what the run is doing, or how it ended
};
using ComparisonPtr = std::shared_ptr<const Comparison>;

// The form and unit most of the compared deals were priced in: the one the comparison shows.
struct FormKey {
    PriceForm form;
    Text unit;
};
std::optional<FormKey> CommonForm(const Comparison& comparison);
const FormStatistics* FormOf(const ServerRow& row, const FormKey& key);

// One box of the per-server box plot: the extremes and quartiles without outliers.
struct Box {
    Text server;
    double low = 0;
    double q1 = 0;
    double median = 0;
    double q3 = 0;
    double high = 0;
};
std::vector<Box> BoxesOf(const Comparison& comparison, const FormKey& key);

struct RankedGame {
    Text name;
    Text key;
    Text total;  // the ranking's total text, empty when its page failed
    bool fetched = true;
    Text failure;  // GBK
};

struct Ranking {
    std::chrono::system_clock::time_point fetchedAt;
    std::vector<RankedGame> games;  // in the hot list's order
    Text summary;                   // GBK: the status line the ranking ended with
};
using RankingPtr = std::shared_ptr<const Ranking>;

}  // namespace tavro::analysis
