/*
 * Fetches and sums up the latest deals of each of an area's servers, either one after another or
 * on up to three threads, and publishes a new comparison after each step. Worker threads take
 * server indices from Work, fetch and cut each page with CompareOne, and hand the row back through
 * Work. Only the calling thread waits for those events and applies them to a fresh copy of the
 * comparison. Fetchers joins every worker before the shared Work, names, urls and gate go out of
 * scope.
 */
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "analysis/comparison.h"
#include "deals/deal_list.h"
#include "deals/deals.h"
#include "net/rate_gate.h"
#include "net/site.h"
#include "scrape/gbk.h"

namespace tavro::deals {
namespace {

using analysis::ServerRow;
using scrape::ConcatText;
using scrape::Gbk;
using scrape::NumberToText;
using scrape::Text;

// The site is somebody else's: never more than three of our requests at once, however
// many servers an area has.
constexpr size_t kMaxInFlight = 3;

// One step of a server's fetch as the calling thread learns of it: `row` is empty for a start and
// holds the result for an end.
struct Event {
    size_t index;
    bool started;  // or finished, with `row`
    ServerRow row;
};

// The fetchers' side of the run: servers handed out one at a time, results handed back.
class Work {
  public:
    explicit Work(size_t servers) : servers_(servers) {}

    // The start event is queued under the same lock that claims the index, so the calling thread
    // always sees a server start before it ends. Returns nothing once stopped or once every index
    // is out, which ends a worker's loop.
    std::optional<size_t> Next() {
        std::lock_guard lock(mutex_);
        if (stopped_ || next_ == servers_) return std::nullopt;
        events_.push_back({next_, true, {}});
        ready_.notify_one();
        return next_++;
    }
    void Done(size_t index, ServerRow row) {
        std::lock_guard lock(mutex_);
        events_.push_back({index, false, std::move(row)});
        ready_.notify_one();
    }
    // Blocks until at least one event is queued, then takes them all and leaves the queue empty,
    // so several ends may arrive as one batch.
    std::deque<Event> Wait() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !events_.empty(); });
        return std::exchange(events_, {});
    }
    // Only stops further indices from being handed out; a fetch already under way runs to its end.
    void Stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Event> events_;
    size_t servers_;
    size_t next_ = 0;
    bool stopped_ = false;
};

// The fetchers end with the run, whichever way it ends: no thread outlives its action.
class Fetchers {
  public:
    Fetchers(Work& work) : work_(work) {}
    ~Fetchers() {
        work_.Stop();
        for (std::thread& t : threads_)
            t.join();
    }
    void Start(size_t count, const std::function<void()>& body) {
        for (size_t i = 0; i < count; ++i)
            threads_.emplace_back(body);
    }

  private:
    Work& work_;
    std::vector<std::thread> threads_;
};

// A snapshot that is not Ok gives a Failed row with its reason; otherwise the row takes the site
// count and the rows' deal count, amount sum and forms.
ServerRow CompareOne(net::FetchResult fetched, const analysis::Named& server) {
    ServerRow row;
    row.server = server;
    // Only the statistics are kept: the rows view the page rather than copy their values, and
    // the main window's running total text is not needed here.
    const auto body = std::make_shared<const Text>(std::move(fetched.body));
    const DealPage page = LocateDealPage(*body);
    const analysis::DealSnapshot snapshot =
        MakeSnapshot(fetched, page, CutDealRows(body, page.list.value), {}, {}, {}, server, {});
    if (snapshot.state != analysis::SnapshotState::Ok) {
        row.state = ServerRow::State::Failed;
        row.failure = snapshot.failure;
        return row;
    }
    const analysis::DealStatistics& stats = snapshot.rows.statistics();
    row.state = ServerRow::State::Compared;
    row.siteCount = snapshot.siteCount;
    row.deals = stats.deals;
    row.turnover = stats.amountSum;
    row.forms = stats.forms;
    return row;
}

// Names every server whose page is on its way, not merely the last one asked for.
Text Progress(size_t done, size_t total, const std::vector<analysis::Named>& names,
              const std::vector<size_t>& inFlight) {
    // The number shown is the server being worked on, capped at the total: with 2 of 5 done it
    // reads 3 / 5, and with 5 of 5 it stays 5 / 5.
    Text line = ConcatText(Gbk("正在比价 "), NumberToText(static_cast<int>(std::min(done + 1, total))), " / ",
                           NumberToText(static_cast<int>(total)), Gbk("："));
    for (size_t k = 0; k < inFlight.size(); ++k) {
        if (k > 0) line.append(Gbk("、"));
        line.append(names[inFlight[k]].name);
    }
    return line;
}

Text Summary(const analysis::Comparison& c) {
    size_t compared = 0;
    Text lastFailure;
    // Counts the compared rows and keeps the failure text of the last failed row in row order, the
    // only reason the summary names.
    for (const ServerRow& row : c.rows) {
        if (row.state == ServerRow::State::Compared) ++compared;
        if (row.state == ServerRow::State::Failed) lastFailure = row.failure;
    }
    const Text total = NumberToText(static_cast<int>(c.rows.size()));
    if (c.rows.empty()) return Gbk("比价未完成：该区没有服务器");
    // A cut list is never shown as the whole area.
    const Text capped = c.servers > c.rows.size()
                            ? ConcatText(Gbk("（只比较了前 "), total, Gbk(" 个服务器，该区共 "),
                                         NumberToText(static_cast<int>(c.servers)), Gbk(" 个）"))
                            : Text();
    if (compared == c.rows.size()) return ConcatText(Gbk("比价完成："), total, Gbk(" 个服务器"), capped);
    return ConcatText(Gbk("比价未完成：已比较 "), NumberToText(static_cast<int>(compared)), " / ", total,
                      Gbk(" 个服务器，其余失败（"), lastFailure, Gbk("）"), capped);
}

}  // namespace

analysis::ComparisonPtr CompareServers(const ComparisonReach& reach, const ServersOfArea& area,
                                       const std::function<void(const analysis::ComparisonPtr&)>& changed) {
    auto comparison = std::make_shared<analysis::Comparison>();
    comparison->game = area.game;
    comparison->area = area.area;
    comparison->category = area.category;
    comparison->startedAt = std::chrono::system_clock::now();
    comparison->servers = area.servers.size();
    // Rows are made only for the first servers, up to kMaxComparedServers, while `servers` keeps
    // the area's full count so Summary can tell that the list was cut.
    const size_t compared = std::min(area.servers.size(), analysis::kMaxComparedServers);
    for (size_t i = 0; i < compared; ++i) {
        ServerRow row;
        row.server = area.servers[i];
        comparison->rows.push_back(std::move(row));
    }
    comparison->progress = Progress(0, comparison->rows.size(), {}, {});
    // With no rows there is no run: the summary replaces the progress text, and the first publish
    // is also the last.
    comparison->running = !comparison->rows.empty();
    if (!comparison->running) comparison->progress = Summary(*comparison);
    changed(comparison);
    if (!comparison->running) return comparison;

    auto urlOf = [&](size_t i) {
        return net::LatestDealsUrl(reach.site, {comparison->game.key, comparison->area.key,
                                                comparison->rows[i].server.key, comparison->category.key});
    };
    // Built here, before any thread starts, so the workers read only these fixed vectors and never
    // the comparison, which this thread keeps replacing.
    const std::vector<analysis::Named> names = [&] {
        std::vector<analysis::Named> all;
        for (const ServerRow& row : comparison->rows)
            all.push_back(row.server);
        return all;
    }();
    std::vector<Text> urls;
    for (size_t i = 0; i < names.size(); ++i)
        urls.push_back(urlOf(i));

    size_t finished = 0;
    std::vector<size_t> inFlight;
    // Each change is a new comparison: what was published stays as it was, and the rows
    // finished before are shared with it, not copied.
    auto apply = [&](std::deque<Event> events) {
        auto next = std::make_shared<analysis::Comparison>(*comparison);
        for (Event& e : events) {
            // A start adds the server to those in flight; an end removes it, stores its row and
            // counts it, so Progress lists exactly the pages still on their way.
            if (e.started) {
                inFlight.push_back(e.index);
            } else {
                std::erase(inFlight, e.index);
                next->rows.Set(e.index, std::move(e.row));
                next->finished = ++finished;
            }
        }
        next->progress = Progress(finished, names.size(), names, inFlight);
        // Once every server has ended, the run stops and the summary takes the place of the
        // progress line.
        if (finished == names.size()) {
            next->running = false;
            next->progress = Summary(*next);
        }
        comparison = next;
        changed(comparison);
    };

    net::RateGate gate(reach.stale);
    // Without a concurrent fetch, each server is started, fetched and ended in turn on this
    // thread, with two publishes per server.
    if (!reach.concurrently) {
        for (size_t i = 0; i < names.size(); ++i) {
            apply({{i, true, {}}});
            apply({{i, false, CompareOne(gate.Fetch(reach.fetch, urls[i]), names[i])}});
        }
        return comparison;
    }
    // Declared before `fetchers`, so the workers are joined before this Work is destroyed, whether
    // the run ends normally or by an exception.
    Work work(names.size());
    Fetchers fetchers(work);
    fetchers.Start(std::min(kMaxInFlight, names.size()),
                   [&work, &names, &urls, &gate, fetch = reach.concurrently] {
                       while (const std::optional<size_t> i = work.Next()) {
                           ServerRow row;
                           try {
                               row = CompareOne(gate.Fetch(fetch, urls[*i]), names[*i]);
                           } catch (const std::exception&) {
                               // Out of memory for one page: that server fails, the others go on.
                               row.server = names[*i];
                               row.state = ServerRow::State::Failed;
                               row.failure = Gbk("内存不足");
                           }
                           // Every index handed out ends in a Done, failed rows included, and the
                           // wait loop below needs that to finish.
                           work.Done(*i, std::move(row));
                       }
                   });
    while (finished < names.size())
        apply(work.Wait());
    return comparison;
}

}  // namespace tavro::deals
