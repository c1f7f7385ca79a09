#pragma once

// tavro-cli's work: the real actions against controls held in memory, the selection made by
// the names a user types, and the results read back as listings. No Qt, no second scraper.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "cli/output.h"
#include "controls/action_context.h"
#include "controls/held_controls.h"
#include "net/fetch_page.h"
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

// The held controls, telling a terminal how a comparison goes as its rows come in.
class ProgressControls final : public controls::HeldControls {
  public:
    std::function<void(const std::string& line)> progress;

  protected:
    void Published(const controls::Publication& publication) override;
};

class Session {
  public:
    Session(net::SiteHosts site, net::FetchLimits limits);

    // Progress lines of the long commands (rank, compare), for a terminal.
    void OnProgress(std::function<void(const std::string& line)> progress) {
        progress_ = progress;
        controls_.progress = std::move(progress);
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
    // A partial ranking comes back whole; `summary` gets its line and the result says whether it was whole.
    Listing Rank(bool& complete, std::string& summary);
    Listing Compare(const std::string& game, const std::string& area, const std::string& category,
                    bool& complete, std::string& summary);

  private:
    void Run(void (*action)(controls::ActionContext&));
    // Loads what the lists need and selects `typed` in `box` / `twin`: by name, or "key:<key>".
    void Select(controls::ListBox box, controls::ListBox twin, const std::string& typed, const char* what);
    void SelectGame(const std::string& game);
    void SelectArea(const std::string& game, const std::string& area);
    void ThrowIfFailed();
    // The last page a run fetched did not hold the list it cuts: "页面格式无法识别".
    void ThrowIfNotRecognised(bool (*holdsList)(std::string_view page));
    // The deal query of a selection, run; its snapshot, which says it arrived whole.
    analysis::SnapshotPtr QueryDeals(const std::string& game, const std::string& area,
                                     const std::string& server, const std::string& category);

    net::SiteHosts site_;
    net::FetchLimits limits_;
    ProgressControls controls_;
    std::optional<net::FetchResult> lastFailure_;
    scrape::Text lastPage_;
    std::function<void(const std::string&)> progress_;
};

}  // namespace tavro::cli
