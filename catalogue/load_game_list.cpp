/*
 * Fetches the game-list page and cuts its options from between the two markers, passing each to
 * the sink, then judges the fetch and layout.
 */
#include "catalogue/catalogue.h"
#include "catalogue/options.h"
#include "scrape/gbk.h"

namespace tavro::catalogue {
namespace {

const Text kGamesStart = scrape::Gbk("请选择</option>");
const Text kGamesEnd = scrape::Gbk("<option selected=\"selected\" value=\"-1\">请选择</option>");

}  // namespace

OptionList LoadGameList(const net::Reach& reach, OptionSink& sink) {
    auto& ws = reach.workspace;
    const net::FetchResult fetched = reach.fetch(net::GameListUrl(reach.site));
    ws.page = fetched.body;
    OptionList games = WalkOptions(
        ws, ws.page, {&scrape::ScrapeWorkspace::section, {kGamesStart, kGamesEnd}, kOptionName, List::Games},
        sink);
    // Judge only sets a failure state; any options cut are still returned.
    Judge(games, fetched, HoldsGameList(ws.page));
    return games;
}

bool HoldsGameList(std::string_view page) {
    return scrape::HoldsBetween(page, {kGamesStart, kGamesEnd});
}

}  // namespace tavro::catalogue
