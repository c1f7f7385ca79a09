/*
 * Fetches one game's areas-and-categories page and cuts two option lists from it: the areas from
 * one pair of markers and the categories from another. Both walks read the same fetched page
 * through the workspace, and the sink is told of the areas first. Both lists are then judged by
 * the same fetch outcome and the same layout check.
 */
#include "catalogue/catalogue.h"
#include "catalogue/options.h"
#include "scrape/gbk.h"

namespace tavro::catalogue {
namespace {

using scrape::ScrapeWorkspace;

const Text kAreasStart = scrape::Gbk("selected\" value=\"-1\">请选择</option>");
constexpr std::string_view kAreasEnd = " <select name=\"grlwbt$ddlGameServers\" id=\"grlwbt_ddlGameServers";
const Text kCategoriesStart = scrape::Gbk("不限</option>");
constexpr std::string_view kCategoriesEnd = " <span id=\"grlwbt_divSelectedGameAreaName";

}  // namespace

AreasAndCategories LoadAreasAndCategories(const net::Reach& reach, std::string_view game, OptionSink& sink) {
    auto& ws = reach.workspace;
    const net::FetchResult fetched = reach.fetch(net::AreasAndCategoriesUrl(reach.site, game));
    // The page is kept in the workspace, and both walks read from there.
    ws.page = fetched.body;
    // Braced initialisation runs left to right, so the sink sees the Areas list begin and fill
    // before Categories.
    AreasAndCategories lists{
        WalkOptions(ws, ws.page,
                    {&ScrapeWorkspace::section, {kAreasStart, kAreasEnd}, kOptionName, List::Areas}, sink),
        WalkOptions(
            ws, ws.page,
            {&ScrapeWorkspace::section2, {kCategoriesStart, kCategoriesEnd}, kOptionName, List::Categories},
            sink),
    };
    // Both marker pairs must be present; if either is missing, both lists are marked
    // NotRecognised.
    const bool holds = HoldsAreasAndCategories(ws.page);
    Judge(lists.areas, fetched, holds);
    Judge(lists.categories, fetched, holds);
    return lists;
}

bool HoldsAreasAndCategories(std::string_view page) {
    return scrape::HoldsBetween(page, {kAreasStart, kAreasEnd}) &&
           scrape::HoldsBetween(page, {kCategoriesStart, kCategoriesEnd});
}

}  // namespace tavro::catalogue
