/*
 * Runs the demo tour. It drives the main window's lists, buttons and menus in a fixed order, waits
 * for each step's background work by polling the event loop, and saves a numbered screenshot per
 * step, printing ok or FAIL. Each step relies on the ones before it: the deal query feeds the
 * analysis window, and that window's comparison supplies the second server for the market memory.
 * The watch and history steps install fake clocks and move the demo site's minute in step with
 * them. The history step also starts FakeNotifications and requires an alert notification to
 * arrive. The result is 0 only when every screenshot was both saved and showed what its step
 * should.
 */
#include "demo/program/tour.h"
#include "controls/buttons.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

#include "analysis/watch.h"
#include "demo/program/fake_notifications.h"
#include "gui/analysis/analysis_window.h"
#include "gui/main_window/main_window.h"

namespace tavro::demo {
namespace {

using controls::Button;
using controls::Caption;
using controls::ListBox;

// Each wait gives up after a minute, so a stalled site fails the step rather than hanging the
// tour.
constexpr int kStepTimeoutMs = 60000;
constexpr int kWatchedMinutes = 6;
constexpr auto kRecordEvery = std::chrono::minutes(15);
// 20 refreshes of 15 minutes each come to 300 simulated minutes.
constexpr int kRecordedSteps = 20;  // five hours

// Polls done() while pumping events in 20 ms slices with 5 ms sleeps between them. Once the
// condition holds, one last processEvents lets the widgets repaint before the caller grabs its
// screenshot.
bool WaitUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > kStepTimeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    QCoreApplication::processEvents();
    return true;
}

// A selection as the user makes it: through the view, so the item-selected event follows.
void Pick(gui::ListBoxWidget* list, int row) {
    list->setFocus();
    list->setCurrentIndex(list->model()->index(row, 0));
}

// An alert a replay of `series` crosses: its threshold halfway between the first median and the
// one farthest from it, on that one's side.
std::optional<history::Alert> AlertInside(const history::Series& series) {
    // Only points that carry a median are used. Example: medians 10, 12, 7 give first 10 and
    // farthest 7, since |7−10| is greater than |12−10|. The threshold is round(8.5×100)/100 = 8.5,
    // tried first as Dearer and switched to Cheaper if Dearer is not crossed at 7.
    std::vector<double> medians;
    for (const history::SeriesPoint& p : series.points) {
        if (p.median) medians.push_back(*p.median);
    }
    if (medians.size() < 2) return std::nullopt;
    const double first = medians.front();
    const double farthest = *std::max_element(medians.begin(), medians.end(), [first](double a, double b) {
        return std::fabs(a - first) < std::fabs(b - first);
    });
    // Farthest equals first only when every median equals the first, leaving no threshold between
    // them.
    if (farthest == first) return std::nullopt;
    history::Alert alert{history::AlertFigure::Median, history::AlertDirection::Dearer,
                         std::round((first + farthest) / 2 * 100) / 100};
    if (!history::Crossed(alert, series.form, farthest)) alert.direction = history::AlertDirection::Cheaper;
    // As history::Crossed judges it, the first median must not cross the threshold and the
    // farthest must, so the replay crosses it somewhere in between.
    if (history::Crossed(alert, series.form, first) || !history::Crossed(alert, series.form, farthest))
        return std::nullopt;
    return alert;
}

}  // namespace

int RunTour(gui::MainWindow& window, const QString& directory,
            const std::function<void(int64_t)>& setSiteMinute) {
    if (!QDir().mkpath(directory)) {
        std::fprintf(stderr, "tavro-demo: 无法创建截图目录 %s\n", qPrintable(directory));
        return 1;
    }
    // The window counts as idle when its runner has no action running.
    auto idle = [&window] { return window.runner().running() == 0; };
    auto count = [&window](ListBox box) { return window.listBox(box)->items().count(); };
    int step = 0;
    bool ok = true;
    auto shotOf = [&](QWidget& widget, const char* name, bool shown) {
        // step increments on every shot, failed or not, so a given step always gets the same file,
        // such as 01-games.png.
        const QString file = QString("%1/%2-%3.png").arg(directory).arg(++step, 2, 10, QChar('0')).arg(name);
        // A screenshot that was not saved is a failed step, whatever the window showed.
        const bool saved = widget.grab().save(file);
        std::printf("%s %s%s\n", shown && saved ? "ok  " : "FAIL", qPrintable(file),
                    saved ? "" : "（无法保存截图）");
        // ok only accumulates: one failed step fails the tour, but the later steps still run and
        // save their shots.
        ok = ok && shown && saved;
    };
    auto shot = [&](const char* name, bool shown) { shotOf(window, name, shown); };

    shot("games", WaitUntil([&] { return idle() && count(ListBox::游戏名) > 0; }));
    Pick(window.listBox(ListBox::游戏名), 0);
    shot("game", WaitUntil([&] { return idle() && count(ListBox::区) > 0; }));
    Pick(window.listBox(ListBox::区), 0);
    shot("area", WaitUntil([&] { return idle() && count(ListBox::服) > 0; }));
    Pick(window.listBox(ListBox::类别), 0);
    Pick(window.listBox(ListBox::服), 0);
    shot("category-and-server", WaitUntil(idle));
    window.button(Button::成交量)->click();
    // The deal query counts as finished when the status caption reads 查询完毕！ exactly.
    shot("deals",
         WaitUntil([&] { return idle() && window.captionLabel(Caption::状态)->text() == "查询完毕！"; }));
    // Picks the third deal of the list.
    Pick(window.listBox(ListBox::定单), 2);
    shot("deal-selected", WaitUntil(idle));
    // The deal list's menu opens the market analysis of the query just made.
    window.dealMenu()->actions().at(1)->trigger();
    gui::AnalysisWindow* analysis = window.analysisWindow();
    // The analysis must be visible, must hold the same market as the window's latest deals, and
    // must have at least one table row.
    const bool analysed = WaitUntil([&] { return analysis != nullptr && analysis->isVisible(); }) &&
                          analysis->snapshot() == window.latestDeals() &&
                          analysis->table()->model()->rowCount() > 0;
    if (analysis != nullptr) {
        // With the value column sorted ascending, row 0 is the lowest-valued deal.
        analysis->table()->sortByColumn(gui::DealTableModel::Value, Qt::AscendingOrder);
        analysis->table()->selectRow(0);
        shotOf(*analysis, "analysis", analysed);

        // The same market on every server of the area, three pages at a time.
        analysis->tabs()->setCurrentWidget(analysis->comparisonTab());
        analysis->comparisonTab()->startButton()->click();
        // Passes once the window's latest comparison has stopped running and shows more than one
        // server box.
        shotOf(*analysis, "comparison",
               WaitUntil([&] { return window.latestComparison() && !window.latestComparison()->running; }) &&
                   analysis->comparisonTab()->boxes().size() > 1);

        // Watching it: the clock moves a minute at a time, the site's prices with it.
        analysis->tabs()->setCurrentWidget(analysis->watchTab());
        auto now = analysis::WatchClock::now();
        // The lambda captures now by reference, so each advance of now below moves the watch's
        // clock too.
        analysis->watchTab()->SetClock([&now] { return now; });
        analysis->watchTab()->Choose(1);
        bool watched = analysis->watchTab()->history().has_value();
        // Each simulated minute advances the watch clock and the site's minute together, then
        // waits until the history holds more points than minutes elapsed. The loop stops at the
        // first minute that times out.
        for (int minute = 1; watched && minute <= kWatchedMinutes; ++minute) {
            now += std::chrono::minutes(1);
            if (setSiteMinute) setSiteMinute(minute);
            analysis->watchTab()->Tick();
            watched =
                WaitUntil([&] { return analysis->watchTab()->history()->points().size() > size_t(minute); });
        }
        shotOf(*analysis, "watch", watched);

        // The market memory: recording on, two markets watched every 15 minutes for a few
        // simulated hours; then an alert inside the prices recorded, the same hours replayed,
        // and the alert must reach the desktop (the tour's own notification service).
        gui::HistoryTab* history = analysis->historyTab();
        analysis->tabs()->setCurrentWidget(history);
        const QString file = directory + "/market.sqlite";
        // Removes the database together with its SQLite write-ahead log and shared-memory side
        // files, so every tour records into an empty store.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(file + suffix);
        auto clock = std::chrono::system_clock::now();
        history->SetClock([&clock] { return clock; });
        // The service exists before recording starts, so any alert fired during recording can
        // reach it.
        FakeNotifications desktop;
        history->UseFile(file);
        history->SetRecording(true);
        bool recorded = history->storeOpen() && analysis->snapshot() && window.latestComparison() &&
                        window.latestComparison()->rows.size() > 1;
        if (recorded) {
            // The second market is the analysed one moved to the server of the comparison's second
            // row.
            analysis::Market second = *analysis->snapshot();
            second.server = window.latestComparison()->rows[1].server;
            recorded = history->AddMarket(second, kRecordEvery) &&
                       history->AddMarket(*analysis->snapshot(), kRecordEvery);
        }
        auto record = [&](int steps) {
            for (int refresh = 0; recorded && refresh < steps; ++refresh) {
                // Site minutes continue after the watch, at 6, 21, 36 and so on. A second call
                // restarts them at 6 while the history clock keeps advancing, which replays the
                // same prices later in time.
                if (setSiteMinute) setSiteMinute(kWatchedMinutes + refresh * kRecordEvery.count());
                clock += kRecordEvery;
                history->Tick();
                // Waits for every fetch in flight to end, then for the store to finish writing,
                // before the next refresh.
                recorded = WaitUntil([&] { return history->inFlight() == 0; });
                history->WaitRecorded();
            }
        };
        record(kRecordedSteps);
        history->SelectRow(1);  // the market the alert is for
        std::optional<history::Alert> alert;
        // The alert is derived from the prices actually recorded for the selected market.
        if (recorded && history->shownSeries()) alert = AlertInside(*history->shownSeries());
        if (alert) {
            history->SetAlertOfSelected(*alert);
            record(kRecordedSteps);
        }
        const QStringList notified = desktop.received();
        // Without a service, notified is empty, so an unserved bus also fails the history step;
        // the message below only reports why.
        const bool alerted = alert && !notified.isEmpty();
        if (!desktop.serving()) {
            std::fprintf(stderr, "tavro-demo: 提醒无法检查：%s\n", qPrintable(desktop.failure()));
        } else if (!alerted) {
            std::fprintf(stderr, "tavro-demo: 提醒没有送达桌面通知服务\n");
        } else {
            std::printf("notification: %s\n", qPrintable(notified.front()));
        }
        history->SelectRow(1);  // the market with the alert
        // Lets the reselected row's series be drawn before the grab.
        QCoreApplication::processEvents();
        shotOf(*analysis, "history",
               recorded && alerted && history->shownSeries() && history->shownSeries()->points.size() > 2);
        // Hidden so the window's own steps proceed without it; the ranking step shows it again.
        analysis->hide();
    } else {
        shot("analysis", false);
    }
    window.button(Button::按钮1)->click();
    shot("hot-games", WaitUntil([&] {
             return idle() && window.listView(controls::ListView::全局统计交易额)->rows().count() > 0;
         }));
    window.button(Button::按钮2)->click();
    // The ranking step counts as done once 按钮1 is enabled again.
    shot("ranking", WaitUntil([&] { return idle() && window.button(Button::按钮1)->isEnabled(); }));
    if (analysis != nullptr) {
        analysis->tabs()->setCurrentWidget(analysis->rankingTab());
        analysis->show();
        // The chart must have received the window's latest ranking and drawn at least one bar.
        shotOf(*analysis, "ranking-chart",
               WaitUntil([&] { return window.latestRanking() != nullptr; }) &&
                   !analysis->rankingTab()->bars().empty());
    }
    return ok ? 0 : 1;
}

}  // namespace tavro::demo
