#pragma once

// The controls interface over the real window. DirectControls works on the widgets and is
// used on the window's thread; WindowControls is what an action's worker thread gets: it
// carries every change to the window's thread and waits until it is done, gathering the
// changes of a walk into batches so a 10000-item list fills in milliseconds, not minutes.

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

#include "controls/controls.h"
#ifndef Q_MOC_RUN
#include "app/action_runner.h"
#endif

namespace tavro::gui {

class MainWindow;
using scrape::Text;

struct ControlChange {
    enum class Kind {
        ListBoxAdd,
        ListBoxClear,
        ListBoxSetCurrent,
        ListBoxEnable,
        ListViewInsert,
        ListViewSetItemText,
        ListViewClear,
        SetCaption,
        SetEditText,
        ButtonEnable,
        StatusBarSetText,
        Publish,
    };
    Kind kind;
    int target = 0;
    int a = 0;
    int b = 0;
    scrape::Text text;
    controls::Publication publication;
    // A run of additions to one list taken at once, in order; `text` is then unused. A run
    // whose texts a keeper keeps alive goes as views, with the keeper.
    std::vector<scrape::Text> texts = {};
    std::vector<std::string_view> views = {};
    std::shared_ptr<const void> keeper = {};
};

class DirectControls final : public controls::Controls {
  public:
    explicit DirectControls(MainWindow& window) : window_(window) {}

    void ListBoxAdd(controls::ListBox box, std::string_view text) override;
    void ListBoxClear(controls::ListBox box) override;
    int ListBoxCount(controls::ListBox box) override;
    Text ListBoxItemText(controls::ListBox box, int index) override;
    int ListBoxSelectByText(controls::ListBox box, const Text& text) override;
    int ListBoxCurrent(controls::ListBox box) override;
    void ListBoxSetCurrent(controls::ListBox box, int index) override;
    void SetEnabled(controls::ListBox box, bool enabled) override;
    bool IsEnabled(controls::ListBox box) override;
    void ListViewInsert(controls::ListView view, int position, std::string_view title) override;
    Text ListViewItemText(controls::ListView view, int row, int column) override;
    void ListViewSetItemText(controls::ListView view, int row, int column, const Text& text) override;
    int ListViewCount(controls::ListView view) override;
    void ListViewClear(controls::ListView view) override;
    std::vector<Text> ListViewColumn(controls::ListView view, int column) override;
    void SetCaption(controls::Caption caption, const Text& text) override;
    Text CaptionText(controls::Caption caption) override;
    void SetEditText(controls::EditBox edit, const Text& text) override;
    Text EditText(controls::EditBox edit) override;
    void SetEnabled(controls::Button button, bool enabled) override;
    bool IsEnabled(controls::Button button) override;
    void StatusBarSetText(int part, const Text& text) override;
    Text StatusBarText(int part) override;
    void ProcessPendingEvents() override {}
    void Publish(controls::Publication publication) override;

    // Carries out a batch in order; runs of additions to one list become one change.
    void Apply(std::vector<ControlChange>& changes);

  private:
    MainWindow& window_;
};

class WindowControls final : public controls::Controls {
  public:
    // `token` tells whether the run is still wanted: its held changes are dropped, on the
    // window's thread, once a newer run has started (and perhaps cleared the lists).
    WindowControls(MainWindow& window, const app::RunToken& token);
    ~WindowControls() override;

    void ListBoxAdd(controls::ListBox box, std::string_view text) override;
    // A run is copied here, on the run's thread (with a keeper, only viewed), and handed over
    // in slices of a batch.
    void ListBoxAddEach(controls::ListBox box, std::span<const std::string_view> texts,
                        const std::shared_ptr<const void>& keeper) override;
    void ListBoxClear(controls::ListBox box) override;
    int ListBoxCount(controls::ListBox box) override;
    Text ListBoxItemText(controls::ListBox box, int index) override;
    int ListBoxSelectByText(controls::ListBox box, const Text& text) override;
    int ListBoxCurrent(controls::ListBox box) override;
    Text ListBoxCurrentText(controls::ListBox box) override;
    std::vector<Current> CurrentItems(std::span<const controls::ListBox> boxes) override;
    void ListBoxSetCurrent(controls::ListBox box, int index) override;
    void SetEnabled(controls::ListBox box, bool enabled) override;
    bool IsEnabled(controls::ListBox box) override;
    void ListViewInsert(controls::ListView view, int position, std::string_view title) override;
    void ListViewInsertEach(controls::ListView view, int position,
                            std::span<const std::string_view> titles) override;
    Text ListViewItemText(controls::ListView view, int row, int column) override;
    void ListViewSetItemText(controls::ListView view, int row, int column, const Text& text) override;
    int ListViewCount(controls::ListView view) override;
    void ListViewClear(controls::ListView view) override;
    std::vector<Text> ListViewColumn(controls::ListView view, int column) override;
    void SetCaption(controls::Caption caption, const Text& text) override;
    Text CaptionText(controls::Caption caption) override;
    void SetEditText(controls::EditBox edit, const Text& text) override;
    Text EditText(controls::EditBox edit) override;
    void SetEnabled(controls::Button button, bool enabled) override;
    bool IsEnabled(controls::Button button) override;
    void StatusBarSetText(int part, const Text& text) override;
    Text StatusBarText(int part) override;
    void ProcessPendingEvents() override;
    void Publish(controls::Publication publication) override;
    void Flush() override;

    // Changes held before a hand-over (a run counts as its texts), and the longest they wait:
    // the lists still grow visibly (about 25 times a second) while each hand-over carries many
    // items, and a long run goes over a batch at a time, so the window inserts (and paints)
    // while the run goes on.
    static constexpr size_t kBatchChanges = 8192;
    static constexpr std::chrono::milliseconds kBatchDelay{40};

    // Batches sent on without waiting for the window, at most: a slow window holds the run
    // back rather than letting held changes pile up.
    static constexpr int kBatchesInFlight = 2;

  private:
    void QueueRun(ControlChange::Kind kind, int target, int position, std::span<const std::string_view> texts,
                  const std::shared_ptr<const void>& keeper = {});
    void Queue(ControlChange change);
    // Sends the held changes to the window's thread without waiting for them to be applied,
    // so the run goes on cutting while the window inserts. Qt delivers in order, so a read
    // or a Flush after them still sees them applied.
    void Send();
    // Hands the held changes and then `read` (if any) to the window's thread in one go, and
    // waits for them and for every batch sent before.
    void HandOver(const std::function<void(DirectControls&)>& read = {});
    // On the window's thread: false once the run's batches are no longer wanted.
    bool Wanted();
    // Runs `work` on the window's thread, after every batch sent before, and waits for it.
    void RunOnWindowThread(const std::function<void()>& work);

    MainWindow* window_;  // outlives every run: the window waits for them before it goes
    const app::RunToken& token_;
    std::vector<ControlChange> pending_;
    size_t pendingItems_ = 0;  // a run counts as its texts
    std::atomic<unsigned> handedOver_{0};
    std::atomic<int> inFlight_{0};
    std::atomic<bool> dropped_{false};       // a batch was dropped: the run is superseded
    std::chrono::nanoseconds lastHandOver_;  // on the coarse monotonic clock
};

}  // namespace tavro::gui
