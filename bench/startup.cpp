/*
 * Times the application's startup by running this executable as a child, in an empty-window mode
 * and a main-window mode. The child stamps the monotonic clock at its first paint and, for the
 * main window, when the game list first has rows. The parent reads these stamps from the child's
 * stdout. The parent's own stamp is taken just before popen, and both sides use CLOCK_MONOTONIC,
 * so their difference is the time from launch. The parent alternates the two modes kRuns times and
 * reports the empty window's first paint as the baseline.
 */
#include "bench/startup.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bench/measure.h"
#include "demo/site/demo_site.h"
#include "gui/main_window/main_window.h"
#include "net/http_session.h"

namespace tavro::bench {
namespace {

// Seven runs of each mode; the median is the sorted sample at index 3.
constexpr int kRuns = 7;
constexpr int kMainWidth = 800;
constexpr int kMainHeight = 634;

// CLOCK_MONOTONIC is shared across processes, so the child's stamps compare directly with the
// parent's.
long long NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Notes the first paint of the widget it watches.
class FirstPaintWatch : public QObject {
  public:
    long long at = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the first paint is kept; passing the event on unchanged lets the window paint as
        // usual.
        if (event->type() == QEvent::Paint && at == 0) at = NowNs();
        return QObject::eventFilter(watched, event);
    }
};

struct Started {
    double paintMs = 0;
    double filledMs = 0;
};

// One run of the child: its two times after its start, in milliseconds.
Started Run(const char* self, const char* which) {
    const std::string command = std::string("'") + self + "' --first-paint " + which + " 2>/dev/null";
    const long long start = NowNs();
    Started started;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        long long paint = 0, filled = 0;
        // If the child prints fewer than two numbers, both times stay 0.
        if (std::fscanf(pipe, "%lld %lld", &paint, &filled) == 2) {
            started.paintMs = static_cast<double>(paint - start) / 1e6;
            // The empty window prints 0 for `filled`, which becomes 0 ms rather than a negative
            // time.
            started.filledMs = filled > 0 ? static_cast<double>(filled - start) / 1e6 : 0;
        }
        // pclose waits for the child to exit before the next run starts.
        pclose(pipe);
    }
    return started;
}

}  // namespace

int FirstPaint(const char* which, int argc, char** argv) {
    const bool main = std::strcmp(which, "main") == 0;
    std::unique_ptr<demo::DemoSite> site;
    std::unique_ptr<demo::LoopbackServer> server;
    if (main) {
        // The handler reaches the site through `site`, which is created after the server because
        // it needs the server's host, so it must exist before any request is served.
        net::InitializeHttp();
        server = std::make_unique<demo::LoopbackServer>(
            [&site](const demo::HttpRequestSeen& r, demo::Connection& c) { site->Handler()(r, c); });
        site = std::make_unique<demo::DemoSite>(server->host());
    }
    QApplication application(argc, argv);
    FirstPaintWatch watch;
    std::unique_ptr<QWidget> window;
    gui::MainWindow* mainWindow = nullptr;
    if (main) {
        gui::WindowConfig config;
        config.site = {server->host(), server->host()};
        auto made = std::make_unique<gui::MainWindow>(config);
        mainWindow = made.get();
        window = std::move(made);
    } else {
        window = std::make_unique<QWidget>();
        window->resize(kMainWidth, kMainHeight);
    }
    window->installEventFilter(&watch);
    window->show();
    long long filled = 0;
    QTimer poll;
    // With interval 0, the timer fires on every pass of the event loop, checking until both stamps
    // are set.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (mainWindow != nullptr && filled == 0 &&
            mainWindow->listBox(controls::ListBox::游戏名)->model()->rowCount() > 0)
            filled = NowNs();
        if (watch.at != 0 && (mainWindow == nullptr || filled != 0)) {
            std::printf("%lld %lld\n", watch.at, filled);
            std::fflush(stdout);
            // _Exit does not flush stdio buffers, so the line is flushed first.
            std::_Exit(0);
        }
    });
    poll.start(0);
    return application.exec();
}

void BenchStartup(const char* self) {
    std::vector<double> empty, mainPaint, mainFilled;
    for (int i = 0; i < kRuns; ++i) {
        empty.push_back(Run(self, "empty").paintMs);
        const Started main = Run(self, "main");
        mainPaint.push_back(main.paintMs);
        mainFilled.push_back(main.filledMs);
    }
    // Takes the minimum and median the same way Measure does, but over samples already gathered.
    auto figure = [](std::vector<double> samples) {
        std::sort(samples.begin(), samples.end());
        return Figure{samples.front(), samples[samples.size() / 2]};
    };
    const Figure baseline = figure(empty);
    // The games-listed times are also divided by the empty window's first paint and have no
    // target.
    for (const auto& [name, samples, target] :
         {std::tuple{"first paint", mainPaint, "≤ 1.3×"}, std::tuple{"games listed", mainFilled, ""}}) {
        const Figure f = figure(samples);
        std::printf(
            "%-15s %10.2f / %10.2f ms   empty window's first paint %10.2f / %10.2f ms   ratio %6.2f   %s\n",
            name, f.min, f.median, baseline.min, baseline.median, f.median / baseline.median, target);
    }
}

}  // namespace tavro::bench
