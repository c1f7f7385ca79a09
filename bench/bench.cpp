// tavro-bench: how close the deal query and the ranking come to what the machine allows.
// Every figure is printed with its baseline, measured in the same run, as min / median over
// several repetitions. Run it offscreen: QT_QPA_PLATFORM=offscreen build/tavro-bench

#include <curl/curl.h>

#include <malloc.h>
#include <unistd.h>
#include <QApplication>
#include <QStandardItemModel>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/statistics.h"
#include "app/present/present.h"
#include "bench/history_bench.h"
#include "bench/measure.h"
#include "bench/startup.h"
#include "controls/held_controls.h"
#include "deals/deal_list.h"
#include "deals/deals.h"
#include "demo/site/demo_site.h"
#include "gui/analysis/deal_table_model.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/qt_controls.h"
#include "gui/shared/display.h"
#include "net/fetch_page.h"
#include "net/http_session.h"
#include "ranking/ranking.h"
#include "scrape/gbk.h"

namespace {

using namespace tavro;
using bench::Clock;
using bench::Figure;
using bench::Measure;
using bench::Ms;
using bench::Time;
using controls::ListBox;
using controls::ListView;

constexpr int kDeals = 10000;
// The page shapes besides the demo's own lean one.
constexpr std::pair<const char*, demo::PageShape> kOtherShapes[] = {{"heavy", demo::PageShape::Heavy},
                                                                    {"hostile", demo::PageShape::Hostile}};
constexpr int kRepetitions = 5;
constexpr int kRankingRepetitions = 3;

void Print(const char* name, Figure figure, Figure baseline, const char* unit = "ms") {
    std::printf("%-15s %10.2f / %10.2f %s   baseline %10.2f / %10.2f %s   ratio %6.2f\n", name, figure.min,
                figure.median, unit, baseline.min, baseline.median, unit, figure.median / baseline.median);
}

// A memory figure of this process from /proc, in KiB ("VmRSS:" now, "VmHWM:" its peak).
long StatusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + field.size());
    }
    return 0;
}

long PeakRssKb() {
    return StatusKb("VmHWM:");
}
long RssKb() {
    return StatusKb("VmRSS:");
}

// Gives memory the allocator keeps free back to the system first, so the figures that follow
// count what a query holds, not what an earlier one left for reuse.
void ResetPeakRss() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

size_t CurlFetch(const std::string& url) {
    CURL* curl = curl_easy_init();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* u) {
            static_cast<std::string*>(u)->append(d, s * n);
            return s * n;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return body.size();
}

void Pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The window's own event loop until `done`, so hand-overs are served the moment they arrive.
void RunLoopUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    poll.start(1);
    loop.exec();
}

// Runs one action in the window, pumping its events, and reports the longest gap between
// two ticks of a 10 ms timer on the window's thread meanwhile.
double RunInWindow(gui::MainWindow& window, app::Action action, double* longestGapMs = nullptr) {
    QTimer timer;
    auto last = Clock::now();
    double longest = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longest = std::max(longest, Ms(now - last));
        last = now;
    });
    timer.start(10);
    last = Clock::now();
    const double ms = Time([&] {
        window.runner().Start(action);
        RunLoopUntil([&] { return window.runner().running() == 0; });
    });
    // The stretch from the last tick to the end counts too: a run shorter than the timer's
    // period has no two ticks to compare.
    longest = std::max(longest, Ms(Clock::now() - last));
    if (longestGapMs) *longestGapMs = longest;
    return ms;
}

// The hand-over's beats in `ms`, counting the one at the end.
double BeatsIn(double ms) {
    return ms / static_cast<double>(gui::WindowControls::kBatchDelay.count()) + 1;
}

// Paint events of some widgets, counted.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(std::vector<QWidget*> widgets)
        : counts_(widgets.size()), widgets_(std::move(widgets)) {
        for (QWidget* widget : widgets_)
            widget->installEventFilter(this);
    }
    void Reset() { std::fill(counts_.begin(), counts_.end(), 0); }
    double MostOfOne() const { return *std::max_element(counts_.begin(), counts_.end()); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            for (size_t i = 0; i < widgets_.size(); ++i) {
                if (widgets_[i] == watched) ++counts_[i];
            }
        }
        return false;
    }

  private:
    std::vector<int> counts_;
    std::vector<QWidget*> widgets_;
};

// The deal query against controls held in memory, its page handed over as a fetch hands over
// the body it read (moved, not copied: the fetch is timed on its own).
double QueryInMemory(const std::string& page) {
    controls::HeldControls memory;
    scrape::ScrapeWorkspace workspace;
    const net::SiteHosts site{"127.0.0.1", "127.0.0.1"};
    std::string body = page;
    controls::ActionContext context{
        memory, workspace, site, [&](const scrape::Text&) { return net::FetchResult{std::move(body)}; },
        {},     {}};
    return Time([&] { app::present::QueryLatestDeals(context); });
}

// The query's cutting work on one page (no window, no network), the cut alone, and the Python
// scrapers on the same page, each beside its baseline.
struct ScrapeFigure {
    Figure memmemPass;  // one pass over every byte of the page
    Figure dealCut;
};
ScrapeFigure ScrapeFigures(const std::string& shape, const std::string& page) {
    const std::string prefix = shape.empty() ? std::string() : shape + " ";
    // scrape: the deal query's cutting work, no window and no network.
    const Figure memmemPass = Measure(kRepetitions * 4, [&] {
        return Time([&] {
            // The deal list's end marker stands at the very end: one pass over every byte.
            static constexpr char kEnd[] = "<div class=\"pagebox beta\">";
            const void* hit = memmem(page.data(), page.size(), kEnd, sizeof kEnd - 1);
            if (hit == nullptr) std::abort();
        });
    });
    const Figure scrape = Measure(kRepetitions, [&] { return QueryInMemory(page); });
    Print((prefix + "scrape").c_str(), scrape, memmemPass);

    // The cut alone: the deal section cut and split once, every row's four fields.
    const Figure dealCut = Measure(kRepetitions * 4, [&] {
        scrape::ScrapeWorkspace workspace;
        return Time([&] {
            if (deals::CutDealSection(workspace, scrape::ViewBetween(page, deals::DealSection())).size() !=
                static_cast<size_t>(kDeals))
                std::abort();
        });
    });
    Print((prefix + "deal cut").c_str(), dealCut, memmemPass);
    // What a user would write instead, on the very same page, timed by Python itself.
    {
        const std::string file = "/tmp/tavro-bench-page-" + std::to_string(getpid()) + ".html";
        std::ofstream(file, std::ios::binary) << page;
        // Debian's Python, where python3-lxml is, when the machine has it.
        const std::string command =
            "$( [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || echo python3 ) " TAVRO_SOURCE_DIR
            "/bench/scrapers.py " +
            file + " 5 2>&1";
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, pipe) != nullptr) {
                char name[64];
                Figure figure;
                if (std::sscanf(line, "%63s %lf %lf", name, &figure.min, &figure.median) == 3) {
                    // Here the ratio is theirs over ours: how many times slower the script is.
                    std::printf(
                        "%-15s %10.2f / %10.2f ms   this program's deal cut %10.2f / %10.2f ms   ratio "
                        "%6.2f\n",
                        (prefix + name).c_str(), figure.min, figure.median, dealCut.min, dealCut.median,
                        figure.median / dealCut.median);
                } else {
                    std::printf("%-15s %s", "python", line);
                }
            }
            pclose(pipe);
        }
        std::remove(file.c_str());
    }
    return {memmemPass, dealCut};
}

}  // namespace

int main(int argc, char** argv) {
    // The start-up figure's child: one window shown, its first paint timed, nothing else.
    if (argc == 3 && std::strcmp(argv[1], "--first-paint") == 0)
        return bench::FirstPaint(argv[2], argc, argv);
    net::InitializeHttp();
    QApplication application(argc, argv);
    const std::string page = demo::GeneratedDealPage(kDeals, 7, "127.0.0.1");
    std::printf("page: %d deals, %.2f MB\n\n", kDeals, page.size() / 1e6);

    // The cutting work on the demo's page, then on pages of other shapes.
    const auto [memmemPass, dealCut] = ScrapeFigures("", page);
    for (const auto& [name, shape] : kOtherShapes) {
        const std::string shaped = demo::GeneratedDealPage(kDeals, 7, "127.0.0.1", shape);
        std::printf("\n%s page: %d deals, %.2f MB\n", name, kDeals, shaped.size() / 1e6);
        ScrapeFigures(name, shaped);
    }
    std::printf("\n");
    // The cutting figures alone, for profiling the cut: tavro-bench --scrape-only
    if (argc == 2 && std::strcmp(argv[1], "--scrape-only") == 0) {
        std::fflush(stdout);
        std::_Exit(0);
    }
    // Scale: the query's cost per deal on pages of 1000, 10000 and 100000 deals.
    {
        std::vector<double> perDeal;
        for (const int deals : {1000, 10000, 100000}) {
            const std::string sized = demo::GeneratedDealPage(deals, 7, "127.0.0.1");
            const Figure figure = Measure(kRepetitions, [&] { return QueryInMemory(sized); });
            perDeal.push_back(figure.median * 1000 / deals);
            std::printf("%-15s %10.2f / %10.2f ms for %6d deals: %.3f us a deal\n", "scale", figure.min,
                        figure.median, deals, perDeal.back());
        }
        std::printf("%-15s %10.2f (cost a deal at 100000 over at 1000 deals)\n", "scale ratio",
                    perDeal.back() / perDeal.front());
    }

    // statistics of the page's 10000 deals, against sorting their price values alone (what
    // any median needs at the least).
    const analysis::DealRows rows = deals::CutDealRows(scrape::ViewBetween(page, deals::DealSection()));
    std::vector<double> values;
    for (const auto& row : rows)
        values.push_back(analysis::ParsePrice(row.unitPrice).value);
    const Figure sortValues = Measure(kRepetitions * 4, [&] {
        std::vector<double> copy = values;
        return Time([&] { std::sort(copy.begin(), copy.end()); });
    });
    // A fresh list each time, so its one parse is counted; then a list already read, as the
    // table, the exports and the history find it after the statistics.
    const std::vector<analysis::DealRow> views(rows.begin(), rows.end());
    const Figure statistics = Measure(kRepetitions * 4, [&] {
        const analysis::DealRows fresh(views);
        return Time([&] {
            if (analysis::ComputeStatistics(fresh).deals != rows.size()) std::abort();
        });
    });
    Print("statistics", statistics, sortValues);
    rows.parsed();
    const Figure statisticsParsed = Measure(kRepetitions * 4, [&] {
        return Time([&] {
            if (analysis::ComputeStatistics(rows).deals != rows.size()) std::abort();
        });
    });
    Print("stats (parsed)", statisticsParsed, sortValues);

    // The analysis table: its model filled with the snapshot, against a QStandardItemModel of
    // the same cells (what a table is usually filled with); then sorted by 数值, against the
    // values sorted alone.
    auto snapshot = std::make_shared<analysis::DealSnapshot>();
    snapshot->rows = rows;
    const Figure standardFill = Measure(kRepetitions, [&] {
        QStandardItemModel standard(0, gui::DealTableModel::ColumnCount);
        return Time([&] {
            for (const auto& row : rows) {
                QList<QStandardItem*> cells;
                cells << new QStandardItem(gui::Display(row.title))
                      << new QStandardItem(gui::Display(row.unitPrice))
                      << new QStandardItem(QString::number(analysis::ParsePrice(row.unitPrice).value))
                      << new QStandardItem(
                             gui::Display(scrape::Text(analysis::ParsePrice(row.unitPrice).unit)))
                      << new QStandardItem(gui::Display(row.amount))
                      << new QStandardItem(gui::Display(row.link));
                standard.appendRow(cells);
            }
        });
    });
    gui::DealTableModel tableModel;
    const Figure tableFill =
        Measure(kRepetitions, [&] { return Time([&] { tableModel.SetSnapshot(snapshot); }); });
    Print("table fill", tableFill, standardFill);
    // The analysis window's own proxy, which sorts on the model's values.
    gui::DealSortProxy sorted(tableModel);
    const Figure tableSort = Measure(kRepetitions, [&] {
        sorted.sort(-1);
        return Time([&] { sorted.sort(gui::DealTableModel::Value, Qt::AscendingOrder); });
    });
    Print("table sort", tableSort, sortValues);
    // A keystroke in the title filter, against one memmem scan of the same titles' bytes.
    std::string titleBytes;
    for (const auto& row : rows)
        titleBytes.append(row.title).push_back('\n');
    const scrape::Text needle = scrape::Gbk("急售");
    const Figure titleScan = Measure(kRepetitions * 4, [&] {
        return Time([&] {
            size_t hits = 0;
            for (const char* at = titleBytes.data();
                 const void* hit = memmem(at, static_cast<size_t>(titleBytes.data() + titleBytes.size() - at),
                                          needle.data(), needle.size());
                 at = static_cast<const char*>(hit) + 1)
                ++hits;
            if (hits > rows.size()) std::abort();
        });
    });
    const Figure tableFilter = Measure(kRepetitions * 4, [&] {
        sorted.SetTitleFilter({});
        return Time([&] { sorted.SetTitleFilter(QString("急售")); });
    });
    Print("table filter", tableFilter, titleScan);

    demo::DemoSite demoSite("127.0.0.1");
    // The listing serves the lean page but while memory is measured on the other shapes.
    std::atomic<const std::string*> served{&page};
    demo::LoopbackServer listing([&](const demo::HttpRequestSeen&, demo::Connection& c) {
        c.Write(demo::LoopbackServer::Response(*served.load()));
    });
    const demo::DemoSite hotSite(listing.host());
    demo::LoopbackServer home([&](const demo::HttpRequestSeen&, demo::Connection& c) {
        c.Write(demo::LoopbackServer::Response(hotSite.HomePage()));
    });
    gui::WindowConfig config;
    config.site = {listing.host(), home.host()};
    config.openInBrowser = [](const scrape::Text&) {};

    malloc_trim(0);
    const long idleBefore = RssKb();
    gui::MainWindow window(config);
    window.show();
    window.runner().WaitIdle(Pump);

    // fill: the four lists through the hand-over, against one direct fill of the same widgets.
    std::vector<scrape::Text> titles, links, prices, amounts;
    for (int i = 0; i < kDeals; ++i) {
        titles.push_back("title " + std::to_string(i));
        links.push_back("http://127.0.0.1/deal/" + std::to_string(i) + ".shtml");
        prices.push_back(std::to_string(i % 97) + ".50");
        amounts.push_back(std::to_string(i % 1000));
    }
    auto clearLists = [&] {
        auto& c = window.controls();
        c.ListBoxClear(ListBox::定单);
        c.ListBoxClear(ListBox::定单1);
        c.ListBoxClear(ListBox::单价);
        c.ListViewClear(ListView::总合);
        Pump();
    };
    const Figure directFill = Measure(kRepetitions, [&] {
        clearLists();
        return Time([&] {
            window.listBox(ListBox::定单)->items().Append(titles);
            window.listBox(ListBox::定单1)->items().Append(links);
            window.listBox(ListBox::单价)->items().Append(prices);
            window.listView(ListView::总合)->rows().Insert(1, amounts);
            Pump();
        });
    });
    const Figure fill = Measure(kRepetitions, [&] {
        clearLists();
        return Time([&] {
            std::atomic<bool> done{false};
            std::thread worker([&] {
                const app::AlwaysWanted wanted;
                gui::WindowControls c(window, wanted);
                // As the deal query hands them over: each list's texts as one run, the links and
                // prices as views of texts that outlive the lists.
                const std::shared_ptr<const void> keeper(&links, [](const void*) {});
                const auto each = [](const std::vector<scrape::Text>& texts) {
                    return std::vector<std::string_view>(texts.begin(), texts.end());
                };
                c.ListBoxAddEach(ListBox::定单, each(titles), {});
                c.ListBoxAddEach(ListBox::定单1, each(links), keeper);
                c.ListBoxAddEach(ListBox::单价, each(prices), keeper);
                c.ListViewInsertEach(ListView::总合, 1, each(amounts));
                c.Flush();
                done = true;
            });
            RunLoopUntil([&] { return done.load(); });
            worker.join();
            Pump();
        });
    });
    Print("fill", fill, directFill);

    // query: the whole action in the window against a loopback server.
    const std::string url = "http://" + listing.host() + "/list/viewlastestdeallist.aspx";
    const Figure fetchAlone = Measure(kRepetitions, [&] { return Time([&] { CurlFetch(url); }); });
    // fetch: the program's page fetch (time-outs watched, 512-byte reads, the size cap)
    // against the plain libcurl fetch of the same page.
    {
        const Figure curlFetch = Measure(kRepetitions * 2, [&] { return Time([&] { CurlFetch(url); }); });
        const Figure fetchPage = Measure(kRepetitions * 2, [&] {
            return Time([&] {
                if (net::FetchPage(url).body.size() != page.size()) std::abort();
            });
        });
        Print("fetch", fetchPage, curlFetch);
    }
    ResetPeakRss();
    const long before = RssKb();
    std::vector<double> gaps;
    // How often the four lists are painted while a query fills them, against the hand-over's
    // beats in the same time: at most one paint a beat and one at the end.
    PaintCounter paints(
        {window.listBox(ListBox::定单)->viewport(), window.listBox(ListBox::定单1)->viewport(),
         window.listBox(ListBox::单价)->viewport(), window.listView(ListView::总合)->viewport()});
    std::vector<double> paintsPerList, beatsPerQuery;
    const Figure query = Measure(kRepetitions, [&] {
        double gap = 0;
        paints.Reset();
        const double ms = RunInWindow(window, app::Action::QueryLatestDeals, &gap);
        Pump();  // the last hand-over's paint
        paintsPerList.push_back(paints.MostOfOne());
        beatsPerQuery.push_back(BeatsIn(ms));
        gaps.push_back(gap);
        return ms;
    });
    const long peak = PeakRssKb();
    const Figure queryBaseline{fetchAlone.min + memmemPass.min + directFill.min,
                               fetchAlone.median + memmemPass.median + directFill.median};
    Print("query", query, queryBaseline);

    // compare: nine servers of 10000 deals each, three requests at a time, against nine
    // deal queries of the same pages one after another, each with its statistics.
    {
        const net::SiteHosts site{listing.host(), home.host()};
        auto withServers = [](controls::HeldControls& c) {
            for (int i = 0; i < 9; ++i) {
                c.ListBoxAdd(ListBox::服, "s" + std::to_string(i));
                c.ListBoxAdd(ListBox::服1, "k" + std::to_string(i));
            }
        };
        auto run = [&](void (*action)(controls::ActionContext&), controls::HeldControls& c) {
            scrape::ScrapeWorkspace workspace;
            auto fetch = [](const scrape::Text& address) { return net::FetchPage(address); };
            controls::ActionContext context{c, workspace, site, fetch, {}, fetch};
            action(context);
        };
        const Figure sequential = Measure(kRankingRepetitions, [&] {
            return Time([&] {
                // The comparison reports each server's statistics: the queries' baseline counts
                // them too.
                for (int i = 0; i < 9; ++i) {
                    controls::HeldControls c;
                    withServers(c);
                    c.ListBoxSetCurrent(ListBox::服1, i);
                    run(app::present::QueryLatestDeals, c);
                    if (analysis::ComputeStatistics(c.lastDeals()->rows).deals != static_cast<size_t>(kDeals))
                        std::abort();
                }
            });
        });
        const Figure compare = Measure(kRankingRepetitions, [&] {
            controls::HeldControls c;
            withServers(c);
            return Time([&] { run(app::present::CompareServers, c); });
        });
        Print("compare 9", compare, sequential);
    }

    // ranking: 20 hot games with 10000 deals each.
    RunInWindow(window, app::Action::LoadHotGames);
    const Figure ranking = Measure(kRankingRepetitions, [&] {
        app::present::PrepareRanking(window.controls());
        return RunInWindow(window, app::Action::RankHotGames);
    });
    Print("ranking", ranking, {20 * query.min, 20 * query.median});

    std::printf(
        "%-15s %10.2f MB above the process before the query (idle window %.1f MB)   page %.2f MB   ratio "
        "%6.2f\n",
        "memory", (peak - before) / 1024.0, (before - idleBefore) / 1024.0, page.size() / 1e6,
        (peak - before) * 1024.0 / static_cast<double>(page.size()));
    std::sort(paintsPerList.begin(), paintsPerList.end());
    std::sort(beatsPerQuery.begin(), beatsPerQuery.end());
    std::printf("%-15s %10.0f / %10.0f paints of the busiest list during the query   beats %6.1f / %6.1f\n",
                "paints", paintsPerList.front(), paintsPerList[paintsPerList.size() / 2],
                beatsPerQuery.front(), beatsPerQuery[beatsPerQuery.size() / 2]);
    // A list long enough to take several beats: it grows on the screen a beat at a time.
    {
        constexpr int kLongList = 100000;
        const std::string longPage = demo::GeneratedDealPage(kLongList, 7, "127.0.0.1");
        served = &longPage;
        paints.Reset();
        const double ms = RunInWindow(window, app::Action::QueryLatestDeals);
        Pump();
        std::printf(
            "%-15s %10.0f paints of the busiest list during a query of %d deals (%.0f ms)   beats %6.1f\n",
            "paints long", paints.MostOfOne(), kLongList, ms, BeatsIn(ms));
        served = &page;
        RunInWindow(window, app::Action::QueryLatestDeals);
    }
    // The other shapes' memory, then 30 queries in a row: what stays behind.
    for (const auto& [name, shape] : kOtherShapes) {
        const std::string shaped = demo::GeneratedDealPage(kDeals, 7, "127.0.0.1", shape);
        served = &shaped;
        ResetPeakRss();
        const long shapeBefore = RssKb();
        RunInWindow(window, app::Action::QueryLatestDeals);
        const long shapePeak = PeakRssKb();
        std::printf("%-15s %10.2f MB above the process before the query   page %.2f MB   ratio %6.2f\n",
                    (std::string(name) + " memory").c_str(), (shapePeak - shapeBefore) / 1024.0,
                    shaped.size() / 1e6,
                    (shapePeak - shapeBefore) * 1024.0 / static_cast<double>(shaped.size()));
        served = &page;
    }
    {
        constexpr int kQueries = 30;
        RunInWindow(window, app::Action::QueryLatestDeals);
        malloc_trim(0);
        const long first = RssKb();
        for (int i = 1; i < kQueries; ++i)
            RunInWindow(window, app::Action::QueryLatestDeals);
        malloc_trim(0);
        std::printf("%-15s %10.2f MB more after %d queries in a row than after the first   target < 5 MB\n",
                    "memory 30", (RssKb() - first) / 1024.0, kQueries);
    }
    std::sort(gaps.begin(), gaps.end());
    std::printf(
        "%-15s %10.2f / %10.2f ms longest wait for the next tick of a 10 ms timer during the query (10 "
        "when the window never stalls)\n",
        "responsiveness", gaps.front(), gaps[gaps.size() / 2]);
    std::printf("\n");
    bench::BenchStartup(argv[0]);
    std::printf("\n");
    bench::BenchHistory(page);
    std::fflush(stdout);
    std::_Exit(0);
}
