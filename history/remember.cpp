/*
 * Records each refresh and judges the watched market's alert on it. Remember does both in turn
 * against a Store. Recorder runs Remember on a worker thread fed through a mutex-guarded queue,
 * one job at a time in the order queued. Each outcome, error included, is handed to the done
 * callback on that worker thread. The destructor sets ending_, wakes the worker, and joins it once
 * the queue is empty.
 */
#include "history/remember.h"

#include "scrape/gbk.h"

namespace tavro::history {

Remembered Remember(Store& store, const analysis::DealSnapshot& snapshot, Source source) {
    // Record commits its own transaction before the watchlist is read, so a refresh stays stored
    // even if judging the alert fails afterwards.
    Remembered remembered{store.Record(snapshot, source), std::nullopt};
    const std::vector<analysis::FormStatistics>& forms = remembered.recorded.forms;
    if (forms.empty()) return remembered;  // a gap, or no deal in a form: nothing to judge
    std::optional<WatchEntry> entry = store.Watched(snapshot);
    if (!entry || !entry->alert) return remembered;
    const AlertChange change = Judge(*entry->alert, entry->alertCrossed, forms);
    if (change == AlertChange::None) return remembered;
    const bool crossed = change == AlertChange::Crossed;
    // The crossed flag is written only when it changes, because the next refresh is judged against
    // it. Cleared writes false, which lets the alert notify again.
    store.SetAlertCrossed(snapshot, crossed);
    const analysis::FormStatistics& main = forms.front();
    // The value reported is read from the same first form that Judge used, so the event shows the
    // number that was judged.
    remembered.alert = AlertEvent{crossed,
                                  *entry->alert,
                                  main.form,
                                  main.unit,
                                  AlertValue(main, entry->alert->figure),
                                  Describe(*entry->alert, main.form, scrape::DecodeGbk(main.unit))};
    return remembered;
}

Recorder::Recorder(std::unique_ptr<Store> store, std::function<void(Done)> done)
    : store_(std::move(store)), done_(std::move(done)), thread_([this] { Run(); }) {}

Recorder::~Recorder() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    ready_.notify_one();
    thread_.join();
}

void Recorder::Record(analysis::SnapshotPtr snapshot, Source source) {
    Queue({std::move(snapshot), nullptr, source});
}

void Recorder::Record(analysis::ComparisonPtr comparison) {
    Queue({nullptr, std::move(comparison), Source::Comparison});
}

void Recorder::Queue(Job job) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    ready_.notify_one();
}

void Recorder::Run() {
    for (;;) {
        Job next;
        {
            std::unique_lock lock(mutex_);
            // Wakes either for work or for shutdown; the predicate absorbs spurious wake-ups.
            ready_.wait(lock, [&] { return ending_ || !queue_.empty(); });
            // What is queued when the window closes is still written: it was asked for.
            if (queue_.empty()) return;
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        // stop starts out false and is set only by a StoreError other than Busy. Any other
        // exception reports an error but recording goes on.
        Done done{next.snapshot, std::nullopt, {}, false};
        try {
            if (next.comparison) {
                store_->RecordComparison(*next.comparison);
            } else {
                done.remembered = Remember(*store_, *next.snapshot, next.source);
            }
        } catch (const StoreError& e) {
            done.error = e.what();
            // Busy means another process holds the file, which may pass, so only the other kinds
            // end recording.
            done.stop = e.kind != StoreError::Kind::Busy;
        } catch (const std::exception& e) {
            done.error = std::string("历史未记录：") + e.what();
        }
        // Called after the lock is released, so the callback may itself call Record without
        // deadlocking on mutex_.
        done_(std::move(done));
    }
}

}  // namespace tavro::history
