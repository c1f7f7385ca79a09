#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "controls/buttons.h"
#include "controls/controls.h"
#include "controls/packed_texts.h"

namespace tavro::controls {

// The controls held in memory and read back whole, for running the presenters without a
// window: the tests, the fuzz target and the benchmark. Safe to use from several threads.
class HeldControls : public Controls {
  public:
    HeldControls();

    void ListBoxAdd(ListBox box, std::string_view text) override;
    // The run goes in under one lock, copied; events are still let through once a text after it.
    void ListBoxAddEach(ListBox box, std::span<const std::string_view> texts,
                        const std::shared_ptr<const void>& keeper) override;
    void ListBoxClear(ListBox box) override;
    int ListBoxCount(ListBox box) override;
    Text ListBoxItemText(ListBox box, int index) override;
    int ListBoxSelectByText(ListBox box, const Text& text) override;
    int ListBoxCurrent(ListBox box) override;
    void ListBoxSetCurrent(ListBox box, int index) override;
    void SetEnabled(ListBox box, bool enabled) override;
    bool IsEnabled(ListBox box) override;

    void ListViewInsert(ListView view, int position, std::string_view title) override;
    void ListViewInsertEach(ListView view, int position, std::span<const std::string_view> titles) override;
    Text ListViewItemText(ListView view, int row, int column) override;
    void ListViewSetItemText(ListView view, int row, int column, const Text& text) override;
    int ListViewCount(ListView view) override;
    void ListViewClear(ListView view) override;

    void SetCaption(Caption caption, const Text& text) override;
    Text CaptionText(Caption caption) override;
    void SetEditText(EditBox edit, const Text& text) override;
    Text EditText(EditBox edit) override;
    void SetEnabled(Button button, bool enabled) override;
    bool IsEnabled(Button button) override;

    void StatusBarSetText(int part, const Text& text) override;
    Text StatusBarText(int part) override;
    void ProcessPendingEvents() override {}
    void Publish(Publication publication) override;
    analysis::SnapshotPtr lastDeals();
    analysis::ComparisonPtr lastComparison();
    analysis::RankingPtr lastRanking();
    // Called with each status line as it is set (a terminal's progress), outside the lock.
    void OnStatus(std::function<void(const Text&)> listener);

    // For tests: whole contents at once.
    std::vector<Text> Items(ListBox box);
    std::vector<std::vector<Text>> Rows(ListView view);

  private:
    struct Box {
        PackedList items;
        int current = kNoItem;
        bool enabled = true;
    };
    std::mutex mutex_;
    std::array<Box, kCountOf<ListBox>> boxes_;
    std::array<PackedRows, kCountOf<ListView>> views_;
    std::array<Text, kCountOf<Caption>> captions_;
    std::array<Text, kCountOf<EditBox>> edits_;
    std::array<bool, kCountOf<Button>> buttons_;
    Text status_;
    analysis::SnapshotPtr deals_;
    analysis::ComparisonPtr comparison_;
    analysis::RankingPtr ranking_;

  protected:
    // Every publication as it comes, before it is kept (a terminal's progress, a test's count).
    virtual void Published(const Publication& publication) { (void)publication; }
    std::function<void(const Text&)> onStatus_;
};

}  // namespace tavro::controls
