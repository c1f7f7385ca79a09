/*
 * Starts each action on a detached thread and keeps overlapping runs apart. Start bumps the
 * generation counters of the actions the new one supersedes, takes a lane ticket, counts the run
 * and spawns a thread that waits its turn, calls RunOnce and passes the turn on. RunOnce wraps the
 * host's controls in GuardedControls, which throws Superseded once the Token is stale: its
 * generation was bumped, or stopping is set. The shared State outlives the runner through the
 * threads' shared pointers, and Stop waits for the running count to reach zero.
 */
#include "app/action_runner.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include "net/http_session.h"

namespace tavro::app {
namespace {

using controls::ActionContext;
using controls::Controls;
using scrape::Text;

// Every operation first checks that the run is still wanted.
class GuardedControls final : public Controls {
  public:
    // Holds the token by reference: it must outlive this object, as RunOnce's token, declared
    // before the controls, does.
    GuardedControls(std::shared_ptr<Controls> inner, const RunToken& token)
        : inner_(std::move(inner)), token_(token) {}

    void ListBoxAdd(controls::ListBox b, std::string_view t) override { Check().ListBoxAdd(b, t); }
    void ListBoxAddEach(controls::ListBox b, std::span<const std::string_view> t,
                        const std::shared_ptr<const void>& k) override {
        Check().ListBoxAddEach(b, t, k);
    }
    void ListBoxClear(controls::ListBox b) override { Check().ListBoxClear(b); }
    int ListBoxCount(controls::ListBox b) override { return Check().ListBoxCount(b); }
    Text ListBoxItemText(controls::ListBox b, int i) override { return Check().ListBoxItemText(b, i); }
    int ListBoxSelectByText(controls::ListBox b, const Text& t) override {
        return Check().ListBoxSelectByText(b, t);
    }
    int ListBoxCurrent(controls::ListBox b) override { return Check().ListBoxCurrent(b); }
    Text ListBoxCurrentText(controls::ListBox b) override { return Check().ListBoxCurrentText(b); }
    std::vector<Current> CurrentItems(std::span<const controls::ListBox> b) override {
        return Check().CurrentItems(b);
    }
    void ListBoxSetCurrent(controls::ListBox b, int i) override { Check().ListBoxSetCurrent(b, i); }
    void SetEnabled(controls::ListBox b, bool e) override { Check().SetEnabled(b, e); }
    bool IsEnabled(controls::ListBox b) override { return Check().IsEnabled(b); }
    void ListViewInsert(controls::ListView v, int p, std::string_view t) override {
        Check().ListViewInsert(v, p, t);
    }
    void ListViewInsertEach(controls::ListView v, int p, std::span<const std::string_view> t) override {
        Check().ListViewInsertEach(v, p, t);
    }
    Text ListViewItemText(controls::ListView v, int r, int c) override {
        return Check().ListViewItemText(v, r, c);
    }
    void ListViewSetItemText(controls::ListView v, int r, int c, const Text& t) override {
        Check().ListViewSetItemText(v, r, c, t);
    }
    int ListViewCount(controls::ListView v) override { return Check().ListViewCount(v); }
    void ListViewClear(controls::ListView v) override { Check().ListViewClear(v); }
    std::vector<Text> ListViewColumn(controls::ListView v, int c) override {
        return Check().ListViewColumn(v, c);
    }
    void SetCaption(controls::Caption c, const Text& t) override { Check().SetCaption(c, t); }
    Text CaptionText(controls::Caption c) override { return Check().CaptionText(c); }
    void SetEditText(controls::EditBox e, const Text& t) override { Check().SetEditText(e, t); }
    Text EditText(controls::EditBox e) override { return Check().EditText(e); }
    void SetEnabled(controls::Button b, bool e) override { Check().SetEnabled(b, e); }
    bool IsEnabled(controls::Button b) override { return Check().IsEnabled(b); }
    void StatusBarSetText(int p, const Text& t) override { Check().StatusBarSetText(p, t); }
    Text StatusBarText(int p) override { return Check().StatusBarText(p); }
    void ProcessPendingEvents() override { Check().ProcessPendingEvents(); }
    void Publish(controls::Publication p) override { Check().Publish(std::move(p)); }
    void Flush() override { Check().Flush(); }

  private:
    // Called before every forwarded operation, so a stale run never reaches the inner controls;
    // the Superseded it throws unwinds the run's body up to RunOnce.
    Controls& Check() {
        if (token_.Stale()) throw controls::Superseded{};
        return *inner_;
    }

    std::shared_ptr<Controls> inner_;
    const RunToken& token_;
};

}  // namespace

// Runs of one lane take turns in the order they were started (a hot-games load clicked
// before a ranking fills the lists before the ranking reads them), whatever order their
// threads happen to wake in.
class LaneTurns {
  public:
    // Tickets are taken on the thread that calls Start, so their order is the order of the Start
    // calls.
    uint64_t Take() {
        std::lock_guard lock(mutex_);
        return next_++;
    }
    void Wait(uint64_t ticket) {
        std::unique_lock lock(mutex_);
        turn_.wait(lock, [&] { return serving_ == ticket; });
    }
    // Ends the turn of `ticket`, which may not have come yet (a run that never started).
    void Done(uint64_t ticket) {
        std::lock_guard lock(mutex_);
        // Example: tickets 0, 1 and 2 are out and 0 is served. If 2 ends first it goes into
        // skipped_; when 0 ends serving_ becomes 1, which is not skipped, so it stops there; when
        // 1 ends serving_ becomes 2, 2 is erased and serving_ reaches 3.
        if (ticket != serving_) {
            skipped_.insert(ticket);
            return;
        }
        ++serving_;
        while (skipped_.erase(serving_) > 0)
            ++serving_;
        turn_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable turn_;
    uint64_t next_ = 0;
    uint64_t serving_ = 0;
    std::set<uint64_t> skipped_;
};

struct ActionRunner::State {
    ActionHost host;
    // One counter per action, bumped by Start for superseded actions and by Cancel; a run keeps
    // the value it saw when it was started.
    std::array<std::atomic<uint64_t>, kActionCount> generations{};
    std::array<LaneTurns, kLaneCount> lanes;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable idle;
    // Runs counted from Start until their thread ends, guarded by mutex and signalled through
    // idle.
    int running = 0;
};

namespace {

class Token final : public RunToken {
  public:
    Token(const ActionRunner::State& state, Action action, uint64_t generation)
        : state_(state), action_(action), generation_(generation) {}
    bool Stale() const override {
        return state_.stopping || state_.generations[static_cast<size_t>(action_)] != generation_;
    }

  private:
    const ActionRunner::State& state_;
    Action action_;
    uint64_t generation_;
};

void RunOnce(ActionRunner::State& state, Action action, uint64_t generation,
             const std::optional<controls::Market>& market) {
    const Token token(state, action, generation);
    // A run superseded while it waited for its lane turn does nothing at all.
    if (token.Stale()) return;

    try {
        GuardedControls controls(state.host.makeControls(token), token);
        scrape::ScrapeWorkspace workspace;
        net::FetchLimits limits = state.host.limits;
        // Lets a fetch in progress give up as soon as the run goes stale or the runner stops.
        limits.abort = [&token] { return token.Stale(); };
        auto fetch = [&controls, limits](const Text& url) {
            // Every fetch through this function flushes first; fetchConcurrently below skips the
            // flush and touches no control.
            controls.Flush();
            return net::FetchPage(url, {}, limits);
        };
        auto fetchConcurrently = [limits](const Text& url) { return net::FetchPage(url, {}, limits); };
        ActionContext context{controls,
                              workspace,
                              state.host.site,
                              fetch,
                              state.host.openInBrowser,
                              fetchConcurrently,
                              [&token] { return token.Stale(); },
                              market};
        // A host body replaces the table's function for every action.
        if (state.host.body) {
            state.host.body(action, context);
        } else {
            RowOf(action).run(context);
        }
        // Changes still held back at the body's end are handed over here; a stale run throws
        // instead.
        controls.Flush();
    } catch (const controls::Superseded&) {
        // A newer run took over, or the window is closing: nothing of this run is wanted.
    } catch (const std::exception& e) {
        // Out of memory or a broken control: the run ends, the window goes on, and the fault
        // is told where a developer looks.
        std::fprintf(stderr, "tavro: %s ended by an error: %s\n", RowOf(action).name.data(), e.what());
    } catch (...) {
        std::fprintf(stderr, "tavro: %s ended by an unknown error\n", RowOf(action).name.data());
    }
}

}  // namespace

ActionRunner::ActionRunner(ActionHost host) : state_(std::make_shared<State>()) {
    state_->host = std::move(host);
    // Redirects are followed to the hosts the runs talk to, and nowhere else.
    state_->host.limits.siteHosts = {state_->host.site.listing, state_->host.site.home};
    net::InitializeHttp();
}

ActionRunner::~ActionRunner() {
    Stop();
}

void ActionRunner::Stop() {
    // Set first, so every token reads stale and Start refuses new runs before the wait begins.
    state_->stopping = true;
    WaitIdle(pump_);
}

void ActionRunner::Start(Action action, std::optional<controls::Market> market) {
    if (state_->stopping) return;
    for (const ActionRow& row : kActions) {
        // Each action in the started one's supersedes set gets its generation bumped; an empty
        // set, as Lane::None actions have, bumps nothing, so earlier runs keep going.
        if (RowOf(action).supersedes.Has(row.id)) ++state_->generations[static_cast<size_t>(row.id)];
    }
    // Read after the bump: when the action supersedes itself, older runs hold generation g while
    // this one holds g+1, for example 3 against 4.
    const uint64_t generation = state_->generations[static_cast<size_t>(action)];
    const Lane lane = RowOf(action).lane;
    // A run of Lane::None takes no ticket and waits for no turn.
    LaneTurns* turns = lane == Lane::None ? nullptr : &state_->lanes[static_cast<size_t>(lane)];
    const uint64_t ticket = turns != nullptr ? turns->Take() : 0;
    {
        std::lock_guard lock(state_->mutex);
        // Counted before the thread exists, so a WaitIdle that starts now already sees it.
        ++state_->running;
    }
    // The state outlives the runner while a thread still holds it.
    auto finish = [state = state_, action, generation, turns, ticket, market = std::move(market)] {
        // turns points into State's lanes, kept alive by the captured state.
        if (turns != nullptr) turns->Wait(ticket);
        RunOnce(*state, action, generation, market);
        // Passed on even when RunOnce returned at once for a stale run, or every later ticket of
        // the lane would wait for good.
        if (turns != nullptr) turns->Done(ticket);
        std::lock_guard lock(state->mutex);
        --state->running;
        state->idle.notify_all();
    };
    try {
        std::thread(std::move(finish)).detach();
    } catch (const std::system_error&) {
        // No thread could be made: the action simply does not run, and its turn passes.
        if (turns != nullptr) turns->Done(ticket);
        std::lock_guard lock(state_->mutex);
        --state_->running;
    }
}

void ActionRunner::Cancel(Action action) {
    // Older runs stop at their next guarded operation; unlike Start, only this action's counter
    // moves.
    ++state_->generations[static_cast<size_t>(action)];
}

void ActionRunner::WaitIdle(const std::function<void()>& pump) {
    std::unique_lock lock(state_->mutex);
    while (state_->running > 0) {
        if (pump) {
            // The lock is released while pumping so finishing threads can take it and lower the
            // count; the wait after it lasts at most 5 ms, so the pump keeps running while runs
            // wait on the caller's thread.
            lock.unlock();
            pump();
            lock.lock();
            state_->idle.wait_for(lock, std::chrono::milliseconds(5));
        } else {
            state_->idle.wait(lock);
        }
    }
}

int ActionRunner::running() const {
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

void ActionRunner::SetShutdownPump(std::function<void()> pump) {
    // Stop and the destructor pass this to WaitIdle; an empty pump makes them block on idle
    // instead.
    pump_ = std::move(pump);
}

}  // namespace tavro::app
