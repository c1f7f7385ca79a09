// The 历史 tab offscreen, with a real history file: nothing written until recording is on, the
// setting kept, the watchlist's refreshes side by side, alerts once per crossing, and files
// it cannot use.

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QSet>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <map>

#ifndef Q_MOC_RUN
#include "gui/history/history_tab.h"
#include "scrape/gbk.h"
#include "tests/fakes/deal_rows.h"
#endif

using namespace tavro;
using scrape::Gbk;
using namespace std::chrono_literals;

namespace {

// Gives a market that differs from the others only in its server. Each part is a name and a key,
// and the server's name is the GBK form of the same string as its key, so MarketOn("S2") is both
// named and keyed S2.
analysis::Market MarketOn(const std::string& server) {
    return {{Gbk("星海远征"), "G1"}, {Gbk("电信一区"), "A1"}, {Gbk(server), server}, {Gbk("游戏币"), "C1"}};
}

// A refresh of `market` whose every deal is at `price` yuan a unit; deal links numbered from `first`.
analysis::SnapshotPtr Refresh(const analysis::Market& market, double price, int first = 0, int deals = 3) {
    std::vector<fakes::DealValues> values;
    for (int i = first; i < first + deals; ++i)
        values.push_back({Gbk("金币"), "http://d/" + std::to_string(i),
                          scrape::ConcatText(scrape::NumberToText(price), Gbk("元/件")), "10"});
    auto s = std::make_shared<analysis::DealSnapshot>();
    // Assigning through the Market base copies only the market's four parts into the snapshot; the
    // other fields are set one by one below.
    static_cast<analysis::Market&>(*s) = market;
    s->fetchedAt = std::chrono::system_clock::now();
    s->rows = fakes::RowsOf(values);
    // The site's count stays "3" whatever `deals` is.
    s->siteCount = "3";
    return s;
}

// Records what the tab asked the outside to do: each market it started a refresh of, oldest first,
// and how many times it called its stop hook.
struct Started {
    std::vector<controls::Market> markets;
    int stops = 0;
};

// The hooks are, in order, start a refresh (appended to `started`), stop (counted) and the current
// snapshot (always `current`). The first two capture `started` by reference, so it must outlive
// the tab; each test declares it before the tab for that reason.
gui::HistoryTab::Hooks HooksFor(Started& started, analysis::SnapshotPtr current = nullptr) {
    return {[&started](controls::Market m) { started.markets.push_back(std::move(m)); },
            [&started] { ++started.stops; }, [current] { return current; }};
}

}  // namespace

// home_ is a temporary folder made with the test object and removed with it. It holds the config
// and data folders that every test in the run writes to.
class HistoryTabTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;

  private slots:
    // Must run before anything reads settings or paths. The XDG variables send QSettings and the
    // default history file into home_, and the organization and application names choose the
    // settings file there.
    void initTestCase() {
        // The user's own settings and history are never touched.
        qputenv("XDG_CONFIG_HOME", (home_.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (home_.path() + "/data").toUtf8());
        QCoreApplication::setOrganizationName("tavro-tests");
        QCoreApplication::setApplicationName("history-tab");
    }
    // Runs before each test, so a file or recording switch saved by one test is not restored by
    // the next tab's Activate.
    void init() { QSettings().clear(); }

    // Recording is off by default, so an offered query and a tick neither start a refresh nor
    // create the default file. The file field still names that file under the data folder.
    void nothingIsWrittenUntilRecordingIsOn() {
        Started started;
        gui::HistoryTab tab(HooksFor(started));
        tab.Activate();
        QVERIFY(!tab.record()->isChecked());
        tab.Offer(Refresh(MarketOn("S1"), 2), history::Source::Query);
        tab.Tick();
        QVERIFY(started.markets.empty());
        QVERIFY(!QFile::exists(home_.path() + "/data/tavro/market.sqlite"));
        QCOMPARE(tab.file()->text(), home_.path() + "/data/tavro/market.sqlite");
    }

    // The inner block destroys the first tab before the file is opened again, and WaitRecorded
    // makes both offered queries reach the file first. Two refreshes of one market give one market
    // with two refreshes. The next tab reads nothing until Activate, which then restores the
    // checked box and the file from the settings.
    void recordingKeepsQueriesAndIsKeptForTheNextRun() {
        const QString file = home_.path() + "/keep.sqlite";
        {
            Started started;
            gui::HistoryTab tab(HooksFor(started));
            tab.Activate();
            tab.UseFile(file);
            tab.record()->click();
            QVERIFY(tab.storeOpen());
            tab.Offer(Refresh(MarketOn("S1"), 2), history::Source::Query);
            tab.Offer(Refresh(MarketOn("S1"), 3, 2), history::Source::Query);
            tab.WaitRecorded();
        }
        auto store = history::Store::Open(file.toStdString());
        QCOMPARE(store->Markets().size(), size_t(1));
        QCOMPARE(store->Markets()[0].refreshes, size_t(2));
        Started started;
        gui::HistoryTab next(HooksFor(started));
        QVERIFY2(!next.storeOpen(), "nothing is read before the window opens");
        next.Activate();
        QVERIFY(next.record()->isChecked());
        QCOMPARE(next.file()->text(), file);
    }

    // A comparison offered while it is running is ignored. Once `running` is false, the same
    // object offered again is recorded with one market for each server row, failed rows included,
    // so two.
    void aFinishedComparisonIsRecordedServerByServer() {
        const QString file = home_.path() + "/compare.sqlite";
        Started started;
        gui::HistoryTab tab(HooksFor(started));
        tab.Activate();
        tab.UseFile(file);
        tab.SetRecording(true);
        auto comparison = std::make_shared<analysis::Comparison>();
        comparison->game = MarketOn("S1").game;
        comparison->area = MarketOn("S1").area;
        comparison->category = MarketOn("S1").category;
        comparison->startedAt = std::chrono::system_clock::now();
        for (const char* server : {"S1", "S2"}) {
            analysis::ServerRow row;
            row.server = MarketOn(server).server;
            row.state = analysis::ServerRow::State::Failed;
            row.failure = Gbk("无法连接");
            comparison->rows.push_back(row);
        }
        tab.Offer(analysis::ComparisonPtr(comparison));  // still running: not yet
        comparison->running = false;
        tab.Offer(analysis::ComparisonPtr(comparison));
        tab.WaitRecorded();
        QCOMPARE(history::Store::Open(file.toStdString())->Markets().size(), size_t(2));
    }

    // A fake clock decides what is due. The first tick starts three of the four markets, the
    // in-flight limit, and a second tick starts none. One answer frees a slot, and the tick starts
    // S4, the one never started, rather than S1, whose five minutes have not passed. Five minutes
    // on, S1 is due again and its start carries the tab clock's time.
    void theWatchlistRefreshesThreeAtOnceAndOneOfEachMarket() {
        Started started;
        gui::HistoryTab tab(HooksFor(started));
        auto now = std::chrono::system_clock::now();
        tab.SetClock([&now] { return now; });
        tab.Activate();
        tab.UseFile(home_.path() + "/list.sqlite");
        tab.SetRecording(true);
        for (const char* server : {"S1", "S2", "S3", "S4"})
            QVERIFY(tab.AddMarket(MarketOn(server), 5min));
        QCOMPARE(tab.watchlist()->rowCount(), 4);
        tab.Tick();
        QCOMPARE(started.markets.size(), size_t(3));
        QCOMPARE(tab.inFlight(), 3);
        tab.Tick();
        // No fourth while three are on their way.
        QCOMPARE(started.markets.size(), size_t(3));
        tab.Refreshed(Refresh(MarketOn("S1"), 2));
        tab.Tick();
        QCOMPARE(started.markets.size(), size_t(4));
        QCOMPARE(started.markets.back().server.key, std::string("S4"));
        // S1 again only when its five minutes are up.
        now += 5min;
        tab.Refreshed(Refresh(MarketOn("S2"), 2));
        tab.Tick();
        QCOMPARE(started.markets.back().server.key, std::string("S1"));
        QCOMPARE(started.markets.back().asOf, now);
        tab.WaitRecorded();
    }

    // The notifier keeps every body and reports whether anyone shows it. With the median cheaper
    // than 10, the prices 12, 9, 8, 11, 9.5 cross at 9, stay at 8, clear at 11 and cross again at
    // 9.5: two notifications. At 9 the notifier still answers false, so the message says there is
    // no desktop notification service.
    void anAlertFiresOncePerCrossingAndSaysWhenNobodyShowsIt() {
        Started started;
        gui::HistoryTab tab(HooksFor(started));
        std::vector<QString> shown;
        bool service = false;
        tab.SetNotifier([&](const QString&, const QString& body) {
            shown.push_back(body);
            return service;
        });
        tab.Activate();
        tab.UseFile(home_.path() + "/alerts.sqlite");
        tab.SetRecording(true);
        QVERIFY(tab.AddMarket(MarketOn("S1"), 1min));
        tab.SelectRow(0);
        tab.SetAlertOfSelected(
            history::Alert{history::AlertFigure::Median, history::AlertDirection::Cheaper, 10});
        // Each refresh starts three links past the one before (3–5, 6–8, 9–11 and so on), so no
        // deal repeats between refreshes.
        int link = 0;
        for (double price : {12.0, 9.0, 8.0, 11.0, 9.5}) {
            tab.Refreshed(Refresh(MarketOn("S1"), price, link += 3));
            tab.WaitRecorded();
            if (price == 9.0) {
                QVERIFY(tab.message()->text().contains("没有桌面通知服务"));
                service = true;  // from now on somebody shows them
            }
        }
        QCOMPARE(shown.size(), size_t(2));
        QVERIFY(shown[0].contains("中位单价 便宜于 10元/件"));
        QVERIFY(shown[1].contains("（现为 9.50元/件）"));
        // The first row's column 8 ends on the triggered state, left by the last crossing at 9.5.
        QVERIFY(tab.watchlist()->item(0, 8)->text().startsWith("⚠ 已触发"));
    }

    // A file it cannot use changes nothing: not the file in use, not recording, not the
    // watchlist, not the setting; the message says why, and goes with the next good choice.
    void aFileItCannotUseChangesNothingAndSaysWhy() {
        // 4096 bytes of text, not a database. Its unchanged size at the end shows the refusals
        // never wrote to it.
        const QString notes = home_.path() + "/notes.txt";
        std::ofstream(notes.toStdString()) << std::string(4096, 'x');
        const QString good = home_.path() + "/kept.sqlite";
        Started started;
        gui::HistoryTab tab(HooksFor(started));
        tab.Activate();
        const QString before = tab.file()->text();
        // Before any good file is chosen, the refusal leaves the default file in the field and
        // stores no history/file setting.
        tab.UseFile(notes);
        QCOMPARE(tab.file()->text(), before);
        QVERIFY(tab.message()->text().contains("不是本程序的历史文件"));
        QVERIFY(!QSettings().contains("history/file"));

        tab.UseFile(good);
        tab.SetRecording(true);
        QVERIFY(tab.AddMarket(MarketOn("S1"), 5min));
        // Each unusable path is paired with words its message must contain: a file that is not a
        // history file, and a file in a folder that does not exist.
        const struct {
            QString path;
            const char* says;
        } kUnusable[] = {
            {notes, "不是本程序的历史文件"},
            {home_.path() + "/no/such/folder/m.sqlite", "文件夹不存在"},
        };
        // After each refusal the good file stays in use, with recording on, its one watched market
        // and its setting.
        for (const auto& c : kUnusable) {
            tab.UseFile(c.path);
            QVERIFY2(tab.message()->text().contains(c.says), qPrintable(tab.message()->text()));
            QVERIFY(tab.record()->isChecked());
            QVERIFY(tab.storeOpen());
            QCOMPARE(tab.file()->text(), good);
            QCOMPARE(tab.watchlist()->rowCount(), 1);
            QCOMPARE(QSettings().value("history/file").toString(), good);
        }
        QCOMPARE(QFile(notes).size(), qint64(4096));
        // A usable new file is taken: the message no longer reports a failure, and the watchlist
        // is empty because the new file watches nothing.
        tab.UseFile(home_.path() + "/other.sqlite");
        QVERIFY(tab.storeOpen());
        QVERIFY2(!tab.message()->text().contains("无法"), qPrintable(tab.message()->text()));
        QCOMPARE(tab.watchlist()->rowCount(), 0);
        tab.WaitRecorded();
    }

    // The alert editor shows the chosen market's alert, or stands empty.
    void theAlertEditorShowsTheSelectedMarketsAlert() {
        // Row 0 gets an alert of dearer than 52.69 and row 1 has none. Selecting row 1 blanks the
        // threshold box, and returning to row 0 shows the alert again.
        Started started;
        gui::HistoryTab tab(HooksFor(started));
        tab.Activate();
        tab.UseFile(home_.path() + "/editor.sqlite");
        tab.SetRecording(true);
        QVERIFY(tab.AddMarket(MarketOn("S1"), 5min));
        QVERIFY(tab.AddMarket(MarketOn("S2"), 5min));
        tab.SelectRow(0);
        tab.SetAlertOfSelected(
            history::Alert{history::AlertFigure::Median, history::AlertDirection::Dearer, 52.69});
        QCOMPARE(tab.alertThreshold()->value(), 52.69);
        QCOMPARE(tab.alertDirection()->currentText(), QString("贵于"));
        tab.SelectRow(1);
        QVERIFY2(tab.alertThreshold()->text().trimmed().isEmpty(), qPrintable(tab.alertThreshold()->text()));
        tab.SelectRow(0);
        QCOMPARE(tab.alertThreshold()->value(), 52.69);
        tab.WaitRecorded();
    }

    // A few hundred markets at 每 1 分钟: with a quick site every one is refreshed within its
    // minute; with one that answers three a second, each is either on time or marked late.
    void aLongWatchlistIsServedInTurn() {
        // Three hundred markets at one minute are written into the file directly and read by
        // choosing the same file again. `answer` plays the site: it returns the oldest started
        // refreshes first, up to `most`, and records each start's time by server.
        constexpr int kMarkets = 300;
        Started started;
        gui::HistoryTab tab(HooksFor(started));
        auto now = std::chrono::system_clock::now();
        tab.SetClock([&now] { return now; });
        tab.Activate();
        tab.UseFile(home_.path() + "/long.sqlite");
        tab.SetRecording(true);
        {
            auto store = history::Store::Open((home_.path() + "/long.sqlite").toStdString());
            for (int i = 0; i < kMarkets; ++i)
                store->Watch({MarketOn("S" + std::to_string(i)), 1min});
        }
        tab.UseFile(home_.path() + "/long.sqlite");
        QCOMPARE(tab.watchlist()->rowCount(), kMarkets);
        std::map<std::string, std::vector<std::chrono::system_clock::time_point>> starts;
        auto answer = [&](size_t most) {
            size_t answered = 0;
            while (!started.markets.empty() && answered < most) {
                const controls::Market m = started.markets.front();
                started.markets.erase(started.markets.begin());
                starts[m.server.key].push_back(m.asOf);
                tab.Refreshed(Refresh(m, 2, 0, 1));
                ++answered;
            }
        };
        // A quick site: every refresh back before the next second.
        for (int second = 0; second < 180; ++second, now += 1s) {
            tab.Tick();
            answer(SIZE_MAX);
        }
        // In the quick phase every start is answered within its second. Each market must start at
        // least three times in 180 seconds, never more than 61 seconds apart: the minute plus the
        // tick's one-second step.
        for (const auto& [server, times] : starts) {
            QVERIFY2(times.size() >= 3, server.c_str());
            for (size_t i = 1; i < times.size(); ++i)
                QVERIFY2(times[i] - times[i - 1] <= 61s, server.c_str());
        }
        QCOMPARE(static_cast<int>(starts.size()), kMarkets);
        QCOMPARE(tab.lateMarkets(), 0);
        // A slow site: three answers a second, 180 a minute for 300 markets a minute.
        starts.clear();
        // Three answers a second is 180 a minute against 300 markets due each minute, so markets
        // fall behind. Over 600 seconds (1800 answers) every market must still start. Some must be
        // marked late, the message must say 延后, and the last row's column 1 must show 实际约.
        for (int second = 0; second < 600; ++second, now += 1s) {
            tab.Tick();
            answer(3);
        }
        QCOMPARE(static_cast<int>(starts.size()), kMarkets);  // nobody left out, the tail included
        QVERIFY(tab.lateMarkets() > 0);
        QVERIFY(tab.message()->text().contains("延后"));
        QVERIFY(tab.watchlist()->item(kMarkets - 1, 1)->text().contains("实际约"));
        tab.WaitRecorded();
    }

    // A start refreshes only what is due: a market refreshed minutes ago waits out its interval.
    void aStartRefreshesOnlyWhatIsDue() {
        // S2 was refreshed by a collector 20 minutes before the real clock's now, so with a
        // 60-minute interval it is not due. S1 has never been refreshed and is the only start.
        // `earlier` is a copy of the refresh, so its fetch time can be moved back.
        const std::string file = (home_.path() + "/due.sqlite").toStdString();
        {
            auto store = history::Store::Open(file);
            store->Watch({MarketOn("S1"), 60min});
            store->Watch({MarketOn("S2"), 60min});
            auto old = Refresh(MarketOn("S2"), 2);
            auto earlier = std::make_shared<analysis::DealSnapshot>(*old);
            earlier->fetchedAt = std::chrono::system_clock::now() - 20min;
            store->Record(*earlier, history::Source::Collect);
        }
        Started started;
        gui::HistoryTab tab(HooksFor(started));
        tab.Activate();
        tab.UseFile(QString::fromStdString(file));
        tab.SetRecording(true);
        tab.Tick();
        QCOMPARE(started.markets.size(), size_t(1));
        QCOMPARE(started.markets[0].server.key, std::string("S1"));
        tab.WaitRecorded();
    }

    // The charts one can read: both plots on one time axis over exactly the range chosen,
    // labels distinct, and a plot with nothing in it saying why.
    void theChartsShareTheirTimeAxisAndSayWhyTheyAreEmpty() {
        // Shown at 1000 by 760 so the charts get a real layout. S2 gets four failed refreshes; S1
        // gets one good refresh of three deals, its first and so its baseline.
        Started started;
        gui::HistoryTab tab(HooksFor(started));
        auto now = std::chrono::system_clock::now();
        tab.SetClock([&now] { return now; });
        tab.resize(1000, 760);
        tab.show();
        tab.Activate();
        tab.UseFile(home_.path() + "/charts.sqlite");
        tab.SetRecording(true);
        QVERIFY(tab.AddMarket(MarketOn("S1"), 5min));
        QVERIFY(tab.AddMarket(MarketOn("S2"), 5min));
        auto failed = std::make_shared<analysis::DealSnapshot>(*Refresh(MarketOn("S2"), 2));
        failed->state = analysis::SnapshotState::FetchFailed;
        failed->failure = Gbk("HTTP 状态 503");
        for (int i = 0; i < 4; ++i)
            tab.Refreshed(failed);
        tab.Refreshed(Refresh(MarketOn("S1"), 2.5, 0, 3));
        tab.WaitRecorded();

        tab.SelectRow(0);
        tab.SetRange(1);  // 24 小时
        QVERIFY(tab.priceChart()->chart()->title().endsWith("1 个点"));
        auto* times = qobject_cast<QCategoryAxis*>(tab.priceChart()->chart()->axes(Qt::Horizontal).first());
        QVERIFY(times != nullptr);
        // The time axis is in milliseconds since the epoch. It must end at the fake clock's now
        // and begin exactly 24 hours earlier.
        const qint64 end =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
        QCOMPARE(qint64(times->max()), end);
        QCOMPARE(qint64(times->min()), end - 24 * 3600 * 1000LL);
        const QStringList labels = times->categoriesLabels();
        QVERIFY(labels.size() >= 3);
        // Putting the labels into a set drops duplicates, so equal sizes mean every label is
        // distinct.
        QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
        auto* counts = qobject_cast<QCategoryAxis*>(tab.volumeChart()->chart()->axes(Qt::Vertical).first());
        // The baseline's deals are no new deals: an empty volume axis of whole counts.
        QCOMPARE(counts->categoriesLabels(), QStringList({"0", "1"}));
        // Lets the shown widgets finish their layout before their plot areas are compared.
        QTest::qWait(50);
        const QRectF price = tab.priceChart()->chart()->plotArea();
        const QRectF volume = tab.volumeChart()->chart()->plotArea();
        // One time axis: the same minute at the same x in both plots, to the pixel.
        QVERIFY2(std::abs(price.left() - volume.left()) <= 1 && std::abs(price.right() - volume.right()) <= 1,
                 qPrintable(QString("%1–%2 against %3–%4")
                                .arg(price.left())
                                .arg(price.right())
                                .arg(volume.left())
                                .arg(volume.right())));

        // S2's only refreshes failed, so the title counts them and gives the reason, and the price
        // axis has no title. S3, never refreshed, says so instead.
        tab.SelectRow(1);
        QVERIFY2(tab.priceChart()->chart()->title().endsWith("4 次刷新均失败：HTTP 状态 503"),
                 qPrintable(tab.priceChart()->chart()->title()));
        auto* prices = qobject_cast<QCategoryAxis*>(tab.priceChart()->chart()->axes(Qt::Vertical).first());
        QVERIFY2(prices->titleText().isEmpty(), qPrintable(prices->titleText()));
        QVERIFY(tab.AddMarket(MarketOn("S3"), 5min));
        tab.SelectRow(2);
        QVERIFY2(tab.priceChart()->chart()->title().endsWith("还没有刷新"),
                 qPrintable(tab.priceChart()->chart()->title()));
        QVERIFY(prices->titleText().isEmpty());
        tab.WaitRecorded();
    }
};

QTEST_MAIN(HistoryTabTest)
#include "history_tab_test.moc"
