#include "app/actions.h"

#include "app/present/present.h"

namespace tavro::app {
namespace {

using enum Action;

constexpr std::array<ActionRow, kActionCount> kTable{{
    {LoadGameList, "LoadGameList", Lane::Games, {LoadGameList}, present::LoadGameList},
    // A new game's areas make the servers of the old game's area worthless too.
    {LoadAreasAndCategories,
     "LoadAreasAndCategories",
     Lane::Catalogue,
     {LoadAreasAndCategories, LoadServers},
     present::LoadAreasAndCategories},
    {LoadServers, "LoadServers", Lane::Catalogue, {LoadServers}, present::LoadServers},
    {QueryLatestDeals, "QueryLatestDeals", Lane::Deals, {QueryLatestDeals}, present::QueryLatestDeals},
    // Fills no list: any number may run, and each opens its page.
    {OpenUnsoldSearch, "OpenUnsoldSearch", Lane::None, {}, present::OpenUnsoldSearch},
    {LoadHotGames, "LoadHotGames", Lane::Hot, {LoadHotGames}, present::LoadHotGames},
    {RankHotGames, "RankHotGames", Lane::Hot, {RankHotGames}, present::RankHotGames},
    {CompareServers, "CompareServers", Lane::Comparison, {CompareServers}, present::CompareServers},
    // A watched market, never two refreshes at once; a new watch makes the old one's worthless.
    {RefreshWatch, "RefreshWatch", Lane::Watch, {RefreshWatch}, present::RefreshWatch},
    // The watchlist's markets, side by side: the list itself keeps one run per market.
    {RefreshListed, "RefreshListed", Lane::None, {}, present::RefreshListed},
}};

constexpr bool RowsInEnumOrder() {
    for (size_t i = 0; i < kTable.size(); ++i) {
        // A missing row leaves a default one (id 0) in its place, which this catches too.
        if (static_cast<size_t>(kTable[i].id) != i || kTable[i].name.empty()) return false;
    }
    return true;
}
static_assert(RowsInEnumOrder(), "one row per action, in the order of the enum");

}  // namespace

const std::array<ActionRow, kActionCount> kActions = kTable;

const ActionRow& RowOf(Action action) {
    return kActions[static_cast<size_t>(action)];
}

}  // namespace tavro::app
