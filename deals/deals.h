#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "controls/action_context.h"

namespace tavro::deals {

// 成交量: the latest deals of the selection, their count and their turnover.
void QueryLatestDeals(controls::ActionContext& context);
// 全服比价: the deal list of every server of the selected area, each cut and summed up as the
// analysis does, at most three requests at once; one published comparison per finished server.
void CompareServers(controls::ActionContext& context);
// 未成交: the site's search page of the items still on sale, in the browser.
void OpenUnsoldSearch(controls::ActionContext& context);
// A deal link as the browser should get it: http and https links as they stand, a path on
// the listing host, a scheme-relative link on http:. Nothing for anything else (javascript:,
// file:, local paths, bare names): a page the site controls decides none of those.
std::optional<scrape::Text> ResolveDealLink(std::string_view link, const net::SiteHosts& site);

// A watched market's deal list again (the run's market, not the lists'), published whole as a
// watch refresh; touches no list.
void RefreshWatch(controls::ActionContext& context);

// What the status bar says when a deal is asked for and none is selected.
const scrape::Text& NoDealSelected();

// "查看该定单", on the window's thread: the selected deal's page, when its link is safe to open.
void OpenSelectedDeal(controls::Controls& controls, const net::SiteHosts& site,
                      const std::function<void(const scrape::Text&)>& openInBrowser);

}  // namespace tavro::deals
