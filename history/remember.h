#pragma once

// Remembering one refresh, below every front end: it is recorded, and the alert of a watched
// market is judged on it, once per crossing, whether it stands crossed kept in the file. The
// window's recorder and tavro-cli collect both remember through here; nothing else judges an
// alert.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "history/store.h"

namespace tavro::history {

// What a refresh did to a watched market's alert.
struct AlertEvent {
    bool crossed = false;  // it crossed (notify once); false: it came back, ready to notify again
    Alert alert;
    analysis::PriceForm form = analysis::PriceForm::Unrecognised;
    Text unit;
    std::optional<double> value;  // the figure judged, in the form's terms
    std::string rule;             // "中位单价 便宜于 1元=55金" (UTF-8)
};

struct Remembered {
    Recorded recorded;
    std::optional<AlertEvent> alert;
};

// Records the refresh in one transaction and judges the market's alert on its statistics.
Remembered Remember(Store& store, const analysis::DealSnapshot& snapshot, Source source);

// Remembers on a thread of its own, in the order the refreshes came, so the window never waits
// for the disk; each outcome is handed to `done` on that thread.
class Recorder {
  public:
    struct Done {
        analysis::SnapshotPtr snapshot;
        std::optional<Remembered> remembered;
        std::string error;  // why it was not recorded (UTF-8), empty when it was
        bool stop = false;  // the error leaves the file unusable: recording ends
    };
    Recorder(std::unique_ptr<Store> store, std::function<void(Done)> done);
    ~Recorder();  // what was queued is still written
    void Record(analysis::SnapshotPtr snapshot, Source source);
    void Record(analysis::ComparisonPtr comparison);

  private:
    struct Job {
        analysis::SnapshotPtr snapshot;
        analysis::ComparisonPtr comparison;
        Source source = Source::Query;
    };
    void Run();
    void Queue(Job job);
    std::unique_ptr<Store> store_;
    std::function<void(Done)> done_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> queue_;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace tavro::history
