#pragma once

// tavro-cli's work: the real actions, the selection made by the names a user types, and the
// values they return as listings. No Qt, no second scraper.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "analysis/deal_snapshot.h"
#include "catalogue/catalogue.h"
#include "cli/output.h"
#include "net/fetch_page.h"
#include "net/rate_gate.h"
#include "net/reach.h"
#include "net/site.h"

namespace tavro::cli {

enum class Exit { Done = 0, Failed = 1, Usage = 2 };

// A command that cannot go on: the message (UTF-8) and the exit status it ends with.
struct Stop : std::runtime_error {
    Stop(Exit exit, const std::string& message) : std::runtime_error(message), status(exit) {}
    Exit status;
};

// "HOST" or "HOST:PORT", nothing else: no scheme, no path.
std::string CheckHost(const std::string& text);

// How many characters one text differs from another by (Levenshtein), for suggestions.
size_t EditDistance(const std::u32string& a, const std::u32string& b);

class Session {
  public:
    Session(net::SiteHosts site, net::FetchLimits limits);

    // Progress lines of the long commands (rank, compare), for a terminal.
    void OnProgress(std::function<void(const std::string& line)> progress) {
        progress_ = std::move(progress);
    }

    Listing Games();
    Listing Areas(const std::string& game);
    Listing Categories(const std::string& game);
    Listing Servers(const std::string& game, const std::string& area, const std::string& category);
    Listing Deals(const std::string& game, const std::string& area, const std::string& server,
                  const std::string& category);
    // The statistics as one document, and the same as one row per price form.
    nlohmann::ordered_json StatsJson(const std::string& game, const std::string& area,
                                     const std::string& server, const std::string& category,
                                     Listing& perForm);
    Listing Hot();
    // The market the names (or keys) name, resolved on the site.
    analysis::Market Resolve(const std::string& game, const std::string& area, const std::string& server,
                             const std::string& category);
    // A market's deal list by its keys alone, failed or not.
    analysis::SnapshotPtr Query(const analysis::Market& market);
    // The same through a run's rate gate.
    analysis::SnapshotPtr Query(const analysis::Market& market, net::RateGate& gate);
    // Every request from now on gives up when `abort` says so (a run's time bound); none to
    // stop that.
    void AbortWhen(std::function<bool()> abort) { limits_.abort = std::move(abort); }
    // A partial ranking comes back whole; `summary` gets its line and the result says whether it was whole.
    Listing Rank(bool& complete, std::string& summary);
    Listing Compare(const std::string& game, const std::string& area, const std::string& category,
                    bool& complete, std::string& summary);

  private:
    // The lists of an area, as the site has them for the game chosen.
    struct AreaLists {
        analysis::Named game;
        catalogue::AreasAndCategories lists;
    };
    // A game, an area and a category chosen, and the area's servers in that category.
    struct AreaChoice {
        analysis::Named game;
        analysis::Named area;
        analysis::Named category;
        catalogue::OptionList servers;
    };

    net::Reach Reach();
    // The game `typed` names: by name or "key:<key>" (which needs no list).
    analysis::Named Game(const std::string& typed);
    AreaLists Lists(const std::string& game);
    // The area and (unless empty) the category chosen, and the servers the site lists for them.
    AreaChoice Area(const std::string& game, const std::string& area, const std::string& category);
    // The deal query of a selection, run; its snapshot, which says it arrived whole.
    analysis::SnapshotPtr QueryDeals(const std::string& game, const std::string& area,
                                     const std::string& server, const std::string& category);

    net::SiteHosts site_;
    net::FetchLimits limits_;
    scrape::ScrapeWorkspace workspace_;
    std::function<void(const std::string&)> progress_;
};

}  // namespace tavro::cli
