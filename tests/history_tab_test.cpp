// The 历史 tab offscreen, with a real history file: nothing written until recording is on, the
// setting kept, the watchlist's refreshes side by side, alerts once per crossing, and files
// it cannot use.

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

#ifndef Q_MOC_RUN
#include "gui/history/history_tab.h"
#include "scrape/gbk.h"
#include "tests/fakes/deal_rows.h"
#endif

using namespace tavro;
using scrape::Gbk;
using namespace std::chrono_literals;

namespace {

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
    static_cast<analysis::Market&>(*s) = market;
    s->fetchedAt = std::chrono::system_clock::now();
    s->rows = fakes::RowsOf(values);
    s->siteCount = "3";
    return s;
}

struct Started {
    std::vector<controls::Market> markets;
    int stops = 0;
};

gui::HistoryTab::Hooks HooksFor(Started& started, analysis::SnapshotPtr current = nullptr) {
    return {[&started](controls::Market m) { started.markets.push_back(std::move(m)); },
            [&started] { ++started.stops; }, [current] { return current; }};
}

}  // namespace

class HistoryTabTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;

  private slots:
    void initTestCase() {
        // The user's own settings and history are never touched.
        qputenv("XDG_CONFIG_HOME", (home_.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (home_.path() + "/data").toUtf8());
        QCoreApplication::setOrganizationName("tavro-tests");
        QCoreApplication::setApplicationName("history-tab");
    }
    void init() { QSettings().clear(); }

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
        QVERIFY(tab.watchlist()->item(0, 8)->text().startsWith("⚠ 已触发"));
    }

    void aFileItCannotUseLeavesRecordingOffAndSaysWhy() {
        const QString notes = home_.path() + "/notes.txt";
        std::ofstream(notes.toStdString()) << std::string(4096, 'x');
        Started started;
        gui::HistoryTab tab(HooksFor(started));
        tab.Activate();
        tab.UseFile(notes);
        tab.record()->click();
        QVERIFY(!tab.record()->isChecked());
        QVERIFY(!tab.storeOpen());
        QVERIFY(tab.message()->text().contains("不是本程序的历史文件"));
        QCOMPARE(QFile(notes).size(), qint64(4096));
        QVERIFY(!QSettings().value("history/record").toBool());
    }
};

QTEST_MAIN(HistoryTabTest)
#include "history_tab_test.moc"
