#pragma once

// Runs each action on a worker thread of its own, never waited for by the window.
//
// Overlapping runs are kept apart here: every run gets its own ScrapeWorkspace, so no run
// reads another's page or pieces; runs that fill the same lists share a lane and take turns,
// so their items never interleave; and starting an action makes older runs of it (and of
// the actions whose lists it replaces) stale: they stop at their next control operation or
// while they wait for the network, so the newest run's results are the ones that stay.
// Which lane an action takes and what it supersedes is its row in the table of actions.
//
// A run never waits for the network with changes still held back: they are handed over
// before every fetch, so what it said last (a progress line) is on screen while it waits.

#include <functional>
#include <memory>
#include <optional>

#include "app/actions.h"
#include "controls/action_context.h"

namespace tavro::app {

class RunToken {
  public:
    virtual ~RunToken() = default;
    virtual bool Stale() const = 0;
};

// A run that stays wanted, for code that drives the controls outside the runner.
class AlwaysWanted final : public RunToken {
  public:
    bool Stale() const override { return false; }
};

struct ActionHost {
    // Controls for one run, used from its worker thread only.
    std::function<std::shared_ptr<controls::Controls>(const RunToken&)> makeControls;
    std::function<void(const scrape::Text& url)> openInBrowser;
    net::SiteHosts site = net::kTavroSite;
    net::FetchLimits limits;
    // Replaces an action's body (tests of the threading itself); empty: the real actions.
    std::function<void(Action, controls::ActionContext&)> body;
};

class ActionRunner {
  public:
    explicit ActionRunner(ActionHost host);
    // Makes every run stale and waits for them to end, calling the shutdown pump meanwhile so
    // runs blocked in a hand-over to the caller's thread can finish it.
    ~ActionRunner();
    ActionRunner(const ActionRunner&) = delete;
    ActionRunner& operator=(const ActionRunner&) = delete;

    // Starts one ActionThread for the action and returns at once; the run reports only
    // through the controls. `market`: what a run for a named market (a watch) works on.
    void Start(Action action, std::optional<controls::Market> market = std::nullopt);
    // Makes the running runs of the action stale without starting another: they end at their
    // next step, and nothing more of them reaches the controls.
    void Cancel(Action action);
    // Makes every run stale and waits for them to end, as the destructor does, while the
    // runner still answers (a window's timers and handlers may call it from the pump).
    void Stop();
    // For tests and shutdown: waits until no run is left, calling `pump` between checks.
    void WaitIdle(const std::function<void()>& pump = {});
    int running() const;
    // What the destructor calls while it waits (the window processes its events).
    void SetShutdownPump(std::function<void()> pump);

    struct State;

  private:
    std::shared_ptr<State> state_;
    std::function<void()> pump_;
};

}  // namespace tavro::app
