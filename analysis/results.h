#pragma once

// What the actions publish, named without their definitions: a header that only passes
// results on (the controls interface) includes this, not the analysis itself, so a change to a
// statistic recompiles what reads it and nothing that merely hands it along.

#include <memory>

namespace tavro::analysis {

struct DealSnapshot;
struct Comparison;
struct Ranking;

using SnapshotPtr = std::shared_ptr<const DealSnapshot>;
using ComparisonPtr = std::shared_ptr<const Comparison>;
using RankingPtr = std::shared_ptr<const Ranking>;

}  // namespace tavro::analysis
