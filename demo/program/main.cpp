// tavro-demo: the program against the demo site, served on loopback by this same process.
//
//   tavro-demo                    the demo as a newcomer sees it
//   tavro-demo --games N          a site with N games (a long game list)
//   tavro-demo --stall            a site that accepts and never answers
//   tavro-demo --close-after MS   closes the window after MS milliseconds, as a user would
//   tavro-demo --tour DIR         drives the window through every step, a screenshot each

#include <QApplication>
#include <QSettings>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "demo/program/tour.h"
#include "demo/site/demo_site.h"
#include "gui/main_window/main_window.h"
#include "gui/shared/translations.h"
#include "net/http_session.h"

namespace {

struct Options {
    bool help = false;
    int games = tavro::demo::DemoSite::kGameCount;
    bool stall = false;
    int closeAfterMs = -1;
    QString tourDirectory;
};

constexpr std::string_view kUsage =
    "用法：tavro-demo [--games N] [--stall] [--close-after MS] [--tour DIR]\n"
    "  --games N          演示站点有 N 个游戏\n"
    "  --stall            站点接受连接但从不应答\n"
    "  --close-after MS   MS 毫秒后关闭窗口\n"
    "  --tour DIR         走完每一步并把截图存入 DIR（提醒一步需要会话总线：用 dbus-run-session 运行）\n"
    "  -h, --help         显示本用法并退出\n";

// A whole number from the command line, or nothing: "12x" and "" are not numbers.
std::optional<int> Whole(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

// Options it does not know, or that lack their value, are a usage error: never ignored.
std::optional<Options> Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        std::optional<int> number;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            options.help = true;
        } else if (std::strcmp(argv[i], "--games") == 0 && hasValue && (number = Whole(argv[i + 1]))) {
            options.games = *number;
            ++i;
        } else if (std::strcmp(argv[i], "--stall") == 0) {
            options.stall = true;
        } else if (std::strcmp(argv[i], "--tour") == 0 && hasValue) {
            options.tourDirectory = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--close-after") == 0 && hasValue && (number = Whole(argv[i + 1]))) {
            options.closeAfterMs = *number;
            ++i;
        } else {
            std::fprintf(stderr, "tavro-demo: 无法识别的参数：%s\n%s", argv[i], kUsage.data());
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tavro;
    net::InitializeHttp();
    const std::optional<Options> parsed = Parse(argc, argv);
    if (!parsed) return 2;
    const Options& options = *parsed;
    if (options.help) {
        std::fputs(kUsage.data(), stdout);
        return 0;
    }
    std::shared_ptr<demo::DemoSite> site;
    auto handler = [&site, &options](const demo::HttpRequestSeen& r, demo::Connection& c) {
        if (options.stall) {
            while (!c.WaitForPeerClose(100)) {
            }
            return;
        }
        site->Handler()(r, c);
    };
    demo::LoopbackServer listing(handler);
    site = std::make_shared<demo::DemoSite>(listing.host(), options.games);
    demo::LoopbackServer home(handler);
    std::printf("demo site: listing http://%s  home http://%s\n", listing.host().c_str(),
                home.host().c_str());
    std::fflush(stdout);

    QApplication application(argc, argv);
    // The demo's settings and history are its own: nothing of it reaches the real program's
    // watchlist (~/.config/tavro/tavro-demo.conf, demo.sqlite beside the real history).
    QCoreApplication::setOrganizationName(gui::kSettingsFolder);
    QCoreApplication::setApplicationName("tavro-demo");
    gui::InstallQtTranslations(application);
    gui::WindowConfig config;
    config.site = {listing.host(), home.host()};
    config.historyFile = history::DemoPath();
    std::printf("demo history file: %s\n", config.historyFile.c_str());
    std::fflush(stdout);
    if (!options.tourDirectory.isEmpty()) {
        config.openInBrowser = [](const scrape::Text& url) { std::printf("browser: %s\n", url.c_str()); };
    }
    gui::MainWindow window(config);
    window.show();
    if (!options.tourDirectory.isEmpty()) {
        // The tour's settings (the history file, recording on) stay with its screenshots.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, options.tourDirectory);
        const int64_t startMinute = std::chrono::duration_cast<std::chrono::minutes>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count();
        site->SetMinute(startMinute);
        const int result = demo::RunTour(window, options.tourDirectory, [&site, startMinute](int64_t m) {
            site->SetMinute(startMinute + m);
        });
        std::fflush(nullptr);
        std::_Exit(result);
    }
    if (options.closeAfterMs >= 0) QTimer::singleShot(options.closeAfterMs, &window, &QWidget::close);
    const int code = application.exec();
    // Closing the window ends the program at once, whatever the actions are doing, once the
    // market memory has written what it was given.
    window.SettleHistory();
    std::fflush(nullptr);
    std::_Exit(code);
}
