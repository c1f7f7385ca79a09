#pragma once

// The trading site in one place: its two hosts and the shape of every URL the program asks
// for or opens. Keys from pages go in percent-encoded where they would break the request.

#include <string_view>

#include "scrape/text.h"

namespace tavro::net {

using scrape::Text;

// The program always talks to kTavroSite; tests and the demo point the actions at a loopback
// server instead ("127.0.0.1:<port>").
struct SiteHosts {
    Text listing;  // deal lists and search pages
    Text home;     // the front page with the hot games
};

inline const SiteHosts kTavroSite{"list.tavro.cn", "www.tavro.cn"};

inline constexpr std::string_view kScheme = "http://";

// The listing host's latest-deals page, which every catalogue list, the deal query and the
// ranking read with their own query.
inline constexpr std::string_view kDealListPath = "/list/viewlastestdeallist.aspx";

// The keys of one selection, as the hidden twins hold them.
struct Selection {
    Text game;
    Text area;
    Text server;  // kNoServer when none is selected
    Text category;
};
inline constexpr std::string_view kNoServer = "-1";

Text GameListUrl(const SiteHosts& site);
Text AreasAndCategoriesUrl(const SiteHosts& site, std::string_view game);
Text ServersUrl(const SiteHosts& site, std::string_view category, std::string_view game,
                std::string_view area);
Text LatestDealsUrl(const SiteHosts& site, const Selection& selection);
// A whole game's deals, for the turnover ranking.
Text GameDealsUrl(const SiteHosts& site, std::string_view game);
// The search page of the items still on sale, opened in the browser.
Text UnsoldSearchUrl(const SiteHosts& site, std::string_view game, std::string_view area);
Text HomeUrl(const SiteHosts& site);

}  // namespace tavro::net
