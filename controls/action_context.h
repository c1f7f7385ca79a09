#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "analysis/deal_snapshot.h"
#include "controls/controls.h"
#include "net/fetch_page.h"
#include "net/site.h"
#include "scrape/workspace.h"

namespace tavro::controls {

// A market named by the run's starter rather than read from the lists (a watched market), and
// the time its refresh counts at.
struct Market : analysis::Market {
    std::chrono::system_clock::time_point asOf;
};

// What one run of an action works with: the controls, a workspace of its own, the site,
// the page fetch and the browser.
struct ActionContext {
    Controls& controls;
    scrape::ScrapeWorkspace& workspace;
    const net::SiteHosts& site;
    std::function<net::FetchResult(const Text& url)> fetch;
    std::function<void(const Text& url)> openInBrowser;
    // The page fetch without the hand-over, safe from several threads at once, for an action
    // that keeps requests side by side. Empty: such an action fetches one page at a time.
    std::function<net::FetchResult(const Text& url)> fetchConcurrently;
    // Whether the run is no longer wanted, for an action that waits other than for a page.
    std::function<bool()> stale = {};
    // The market of a run started for one; none for actions that read the lists.
    std::optional<Market> market = {};
};

// Thrown out of a control operation when the run is no longer wanted (a newer run of the
// same action started, or the window is closing); the run then ends quietly.
struct Superseded {};

}  // namespace tavro::controls
