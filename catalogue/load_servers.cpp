/*
 * Fetches the servers page for a category, game and area. It first narrows the page to the server
 * selector, then cuts the options from inside it, reading names after the key's closing quote.
 */
#include "catalogue/catalogue.h"
#include "catalogue/options.h"
#include "scrape/gbk.h"

namespace tavro::catalogue {
namespace {

constexpr scrape::Markers kServerSelector{"id=\"grlwbt_ddlGameServers\">", "<input name=\"grlwbt$txtGameId"};
const Text kServersStart = scrape::Gbk("请选择</option>");
constexpr std::string_view kServersEnd = "</select>";

}  // namespace

OptionList LoadServers(const net::Reach& reach, std::string_view category, std::string_view game,
                       std::string_view area, OptionSink& sink) {
    auto& ws = reach.workspace;
    const net::FetchResult fetched = reach.fetch(net::ServersUrl(reach.site, category, game, area));
    ws.page = fetched.body;
    // The start text is the same one that begins the game list, so it is searched for only inside
    // the selector's section.
    ws.section = scrape::ExtractBetween(ws.page, kServerSelector);
    OptionList servers = WalkOptions(
        ws, ws.section,
        {&scrape::ScrapeWorkspace::section2, {kServersStart, kServersEnd}, kServerName, List::Servers}, sink);
    Judge(servers, fetched, HoldsServers(ws.page));
    return servers;
}

bool HoldsServers(std::string_view page) {
    // Applies the same narrowing as LoadServers before checking the markers.
    return scrape::HoldsBetween(scrape::ViewBetween(page, kServerSelector), {kServersStart, kServersEnd});
}

}  // namespace tavro::catalogue
