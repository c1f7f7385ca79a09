#pragma once

// The table of actions: every network action the window (or any other front end) can start,
// with how its runs are kept apart. Adding an action is its function, one row here, and its
// test; the runner, the fault matrix and the fuzz target all iterate this table.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "controls/action_context.h"

namespace tavro::app {

enum class Action {
    LoadGameList,
    LoadAreasAndCategories,
    LoadServers,
    QueryLatestDeals,
    OpenUnsoldSearch,
    LoadHotGames,
    RankHotGames,
    CompareServers,
    RefreshWatch,
    RefreshListed,
    Count,
};
inline constexpr size_t kActionCount = static_cast<size_t>(Action::Count);

// Runs that fill the same lists share a lane and take turns, so their items never interleave.
enum class Lane { Games, Catalogue, Deals, Hot, Comparison, Watch, None, Count };
inline constexpr size_t kLaneCount = static_cast<size_t>(Lane::Count);

// A set of actions, as bits.
class ActionSet {
  public:
    constexpr ActionSet() = default;
    constexpr ActionSet(std::initializer_list<Action> actions) {
        for (const Action a : actions)
            bits_ |= Bit(a);
    }
    constexpr bool Has(Action a) const { return (bits_ & Bit(a)) != 0; }

  private:
    static constexpr uint32_t Bit(Action a) { return uint32_t{1} << static_cast<unsigned>(a); }
    uint32_t bits_ = 0;
};
static_assert(kActionCount <= 32);

using ActionFunction = void (*)(controls::ActionContext&);

struct ActionRow {
    Action id;
    std::string_view name;
    Lane lane;
    // Starting this action makes the running runs of these stale (their results would be
    // overwritten or worthless).
    ActionSet supersedes;
    ActionFunction run;
};

extern const std::array<ActionRow, kActionCount> kActions;

const ActionRow& RowOf(Action action);

}  // namespace tavro::app
