#pragma once

#include <functional>

#include "net/fetch_page.h"
#include "net/site.h"
#include "scrape/workspace.h"

namespace tavro::net {

using Fetch = std::function<FetchResult(const Text& url)>;

// What an action needs of the site: its hosts, a way to ask for one page, and the workspace
// its pages are cut in.
struct Reach {
    const SiteHosts& site;
    Fetch fetch;
    scrape::ScrapeWorkspace& workspace;
};

}  // namespace tavro::net
