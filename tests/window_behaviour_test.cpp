// What the window does beyond its rules: how it shows page text, how its lists take the
// mouse and scroll, when a run's changes reach it, and which of a run's changes it drops.

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <atomic>
#include <thread>

#ifndef Q_MOC_RUN  // moc stops at the Chinese names of the controls
#include "controls/buttons.h"
#include "demo/site/demo_site.h"
#include "demo/site/loopback_server.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/qt_controls.h"
#include "scrape/gbk.h"
#endif

using namespace tavro;
using controls::Button;
using controls::Caption;
using controls::EditBox;
using controls::ListBox;
using controls::ListView;
using scrape::Gbk;
using namespace std::chrono_literals;

namespace {

// The demo site; its ranking pages can be made to hang until the client gives up.
struct Site {
    std::unique_ptr<demo::DemoSite> site;
    std::atomic<bool> stallRanking{false};
    std::atomic<int> homeDelayMs{0};
    demo::LoopbackServer listing{[this](const demo::HttpRequestSeen& r, demo::Connection& c) {
        if (stallRanking && r.target.find("&pg=2&") != std::string::npos) {
            while (!c.WaitForPeerClose(20)) {
            }
            return;
        }
        site->Handler()(r, c);
    }};
    demo::LoopbackServer home{[this](const demo::HttpRequestSeen& r, demo::Connection& c) {
        std::this_thread::sleep_for(std::chrono::milliseconds(homeDelayMs.load()));
        site->Handler()(r, c);
    }};
    std::vector<scrape::Text> opened;
    Site() { site = std::make_unique<demo::DemoSite>(listing.host()); }
    gui::WindowConfig Config() {
        gui::WindowConfig config;
        config.site = {listing.host(), home.host()};
        config.openInBrowser = [this](const scrape::Text& url) { opened.push_back(url); };
        return config;
    }
};

void WaitIdle(gui::MainWindow& window) {
    window.runner().WaitIdle([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
    QCoreApplication::processEvents();
}

QPoint RowCenter(gui::ListBoxWidget* list, int row) {
    return list->visualRect(list->model()->index(row, 0)).center();
}

class StaleAfterFlag final : public app::RunToken {
  public:
    bool Stale() const override { return stale; }
    std::atomic<bool> stale{false};
};

}  // namespace

class WindowBehaviourTest : public QObject {
    Q_OBJECT
  private slots:
    void pageTextIsPlainText();
    void rightClickAndCtrlClickKeepTheSelection();
    void titlesAndPricesScrollTogether();
    void progressShowsWhileAPageIsAwaited();
    void rankingClickedWhileTheHotGamesLoad();
    void aStaleRunsBatchIsDropped();
    void fullBatchesGoOnWithoutWaiting();
};

void WindowBehaviourTest::pageTextIsPlainText() {
    Site site;
    gui::MainWindow w(site.Config());
    w.show();
    WaitIdle(w);
    auto& c = w.controls();
    const scrape::Text count = Gbk("成交 共 <b>12</b> 单 笔");
    c.SetCaption(Caption::标签1, count);
    c.ListBoxAdd(ListBox::游戏名, Gbk("&lt;龙&gt;  <i>A</i>"));
    c.SetEditText(EditBox::游戏全名搜索, "&lt;");
    w.Handle(app::Event::SearchClicked);
    c.SetCaption(Caption::分组框3, Gbk("A&B  C   成交定单"));

    QCOMPARE(w.captionLabel(Caption::标签1)->text(), QString("成交 共 <b>12</b> 单 笔"));
    QCOMPARE(w.statusPart()->text(), QString("当前正在检索   &lt;龙&gt;  <i>A</i>"));
    for (QLabel* label : w.findChildren<QLabel*>())
        QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
    QCOMPARE(c.CaptionText(Caption::标签1), count);
    // A group box takes '&' as a shortcut mark unless doubled; the bytes come back as set.
    QCOMPARE(w.dealGroup()->title(), QString("A&&B  C   成交定单"));
    QCOMPARE(c.CaptionText(Caption::分组框3), Gbk("A&B  C   成交定单"));
}

void WindowBehaviourTest::rightClickAndCtrlClickKeepTheSelection() {
    Site site;
    gui::MainWindow w(site.Config());
    w.show();
    WaitIdle(w);
    auto& c = w.controls();
    for (int i = 0; i < 10; ++i) {
        c.ListBoxAdd(ListBox::定单, "t" + std::to_string(i));
        c.ListBoxAdd(ListBox::定单1, "http://d/" + std::to_string(i));
        c.ListBoxAdd(ListBox::单价, "p" + std::to_string(i));
    }
    auto* deals = w.listBox(ListBox::定单);
    QTest::mouseClick(deals->viewport(), Qt::LeftButton, {}, RowCenter(deals, 3));
    QCOMPARE(c.ListBoxCurrent(ListBox::定单), 3);

    QTest::mouseClick(deals->viewport(), Qt::RightButton, {}, RowCenter(deals, 7));
    QCOMPARE(c.ListBoxCurrent(ListBox::定单), 3);
    QTRY_VERIFY(w.dealMenu()->isVisible());  // the menu still opens
    w.dealMenu()->actions().at(0)->trigger();
    w.dealMenu()->close();
    QCOMPARE(site.opened, std::vector<scrape::Text>{"http://d/3"});

    QTest::mouseClick(deals->viewport(), Qt::LeftButton, Qt::ControlModifier, RowCenter(deals, 3));
    QCOMPARE(c.ListBoxCurrent(ListBox::定单), 3);
    QTest::keyClick(deals, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(c.ListBoxCurrent(ListBox::定单), 3);

    // A right click on a game loads nothing.
    const size_t requests = site.listing.requests().size();
    c.ListBoxAdd(ListBox::游戏名, "g");
    c.ListBoxAdd(ListBox::游戏名1, "k");
    auto* games = w.listBox(ListBox::游戏名);
    QTest::mouseClick(games->viewport(), Qt::RightButton, {}, RowCenter(games, 0));
    WaitIdle(w);
    QCOMPARE(c.ListBoxCurrent(ListBox::游戏名), controls::kNoItem);
    QCOMPARE(site.listing.requests().size(), requests);
}

void WindowBehaviourTest::titlesAndPricesScrollTogether() {
    Site site;
    gui::MainWindow w(site.Config());
    w.show();
    WaitIdle(w);
    auto& c = w.controls();
    for (int i = 0; i < 400; ++i) {
        c.ListBoxAdd(ListBox::定单, "t" + std::to_string(i));
        c.ListBoxAdd(ListBox::定单1, "l");
        c.ListBoxAdd(ListBox::单价, "p" + std::to_string(i));
    }
    QCoreApplication::processEvents();
    QScrollBar* titles = w.listBox(ListBox::定单)->verticalScrollBar();
    QScrollBar* prices = w.listBox(ListBox::单价)->verticalScrollBar();
    QVERIFY(titles->maximum() > 100);
    titles->setValue(100);
    QCOMPARE(prices->value(), 100);
    prices->setValue(40);
    QCOMPARE(titles->value(), 40);
    auto* priceList = w.listBox(ListBox::单价);
    QTest::mouseClick(priceList->viewport(), Qt::LeftButton, {}, RowCenter(priceList, 45));
    QTest::keyClick(priceList, Qt::Key_End);  // keys scroll the pair too
    QCoreApplication::processEvents();
    QCOMPARE(titles->value(), prices->value());
    QVERIFY(titles->value() > 40);
    c.ListBoxSetCurrent(ListBox::定单, 200);  // a selection made by the program scrolls both
    QCOMPARE(prices->value(), titles->value());
    const QPoint top = w.listBox(ListBox::单价)->viewport()->rect().topLeft() + QPoint(2, 2);
    QCOMPARE(w.listBox(ListBox::单价)->indexAt(top).row(), w.listBox(ListBox::定单)->indexAt(top).row());
}

void WindowBehaviourTest::progressShowsWhileAPageIsAwaited() {
    Site site;
    site.stallRanking = true;
    gui::WindowConfig config = site.Config();
    config.limits.receiveTimeout = 20s;
    gui::MainWindow w(config);
    w.show();
    WaitIdle(w);
    w.button(Button::按钮1)->click();
    WaitIdle(w);
    const QString first = w.listView(ListView::全局统计交易额)->model()->index(0, 0).data().toString();
    w.button(Button::按钮2)->click();
    // The first game's page never comes; its line is on screen all the same.
    QVERIFY(QTest::qWaitFor(
        [&] { return w.statusPart()->text() == QString("正在统计第 1 / 20 个游戏：%1").arg(first); }, 10000));
    QVERIFY(w.runner().running() > 0);
}

void WindowBehaviourTest::rankingClickedWhileTheHotGamesLoad() {
    // Right after 按钮1, and again after its first names have arrived.
    for (const int clickAfterRows : {0, 1}) {
        Site site;
        site.homeDelayMs = 150;
        gui::MainWindow w(site.Config());
        w.show();
        WaitIdle(w);
        w.button(Button::按钮1)->click();
        if (clickAfterRows > 0) {
            QVERIFY(QTest::qWaitFor(
                [&] { return w.listView(ListView::全局统计交易额)->rows().count() >= clickAfterRows; }));
        }
        w.button(Button::按钮2)->click();
        QVERIFY(QTest::qWaitFor([&] { return w.button(Button::按钮1)->isEnabled(); }, 60000));
        WaitIdle(w);
        auto& c = w.controls();
        const int hot = demo::DemoSite::kHotGameCount;
        QCOMPARE(c.ListViewCount(ListView::全局统计交易额), hot);
        QCOMPARE(c.ListBoxCount(ListBox::全局统计), hot);
        for (int i = 0; i < hot; ++i) {
            QCOMPARE(c.ListViewItemText(ListView::全局统计交易额, i, 0),
                     c.ListBoxItemText(ListBox::热门游戏列表, i));
            QCOMPARE(c.ListViewItemText(ListView::全局统计交易额, i, 1),
                     c.ListBoxItemText(ListBox::全局统计, i));
        }
    }
}

void WindowBehaviourTest::aStaleRunsBatchIsDropped() {
    Site site;
    gui::MainWindow w(site.Config());
    w.show();
    WaitIdle(w);
    StaleAfterFlag token;
    std::atomic<bool> superseded{false};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        gui::WindowControls controls(w, token);
        controls.ListViewInsert(ListView::全局统计交易额, controls::kAppend, "old run");
        try {
            controls.Flush();  // waits for the window's thread, which is busy below
        } catch (const controls::Superseded&) {
            superseded = true;
        }
        done = true;
    });
    // The run was still wanted when it handed the batch over; a newer run starts (and
    // prepares the table) before the window's thread gets to the batch.
    std::this_thread::sleep_for(200ms);
    token.stale = true;
    QVERIFY(QTest::qWaitFor([&] { return done.load(); }));
    worker.join();
    QVERIFY(superseded);
    QCOMPARE(w.listView(ListView::全局统计交易额)->rows().count(), 0);
}

// A run hands full batches on without waiting for the window, so it goes on cutting while
// the window inserts; a read after them still sees them all, and once the run is no longer
// wanted they are dropped and the run learns so at its next hand-over.
void WindowBehaviourTest::fullBatchesGoOnWithoutWaiting() {
    // Texts one by one, or one run of them (as the deal query hands over a list): a run counts
    // as its texts, so a long one goes over a batch at a time as well.
    for (const auto& [staleMeanwhile, asRun] :
         {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        Site site;
        gui::MainWindow w(site.Config());
        w.show();
        WaitIdle(w);
        StaleAfterFlag token;
        constexpr int kItems =
            static_cast<int>(gui::WindowControls::kBatchChanges) * gui::WindowControls::kBatchesInFlight;
        std::atomic<bool> sent{false};
        std::atomic<bool> mayRead{false};
        std::atomic<int> counted{-1};
        std::atomic<bool> superseded{false};
        std::thread worker([&] {
            gui::WindowControls controls(w, token);
            std::vector<std::string> texts;
            for (int i = 0; i < kItems; ++i)
                texts.push_back("t" + std::to_string(i));
            if (asRun) {
                const std::vector<std::string_view> run(texts.begin(), texts.end());
                controls.ListBoxAddEach(ListBox::定单, run, {});
            } else {
                for (const std::string& text : texts)
                    controls.ListBoxAdd(ListBox::定单, text);
            }
            sent = true;
            while (!mayRead)
                std::this_thread::sleep_for(1ms);
            try {
                counted = controls.ListBoxCount(ListBox::定单);
            } catch (const controls::Superseded&) {
                superseded = true;
            }
        });
        // The window's thread serves no event meanwhile: a run that waited for it would
        // never get past its first full batch.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!sent && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        QVERIFY2(sent, "the run waited for the window with a full batch");
        token.stale = staleMeanwhile;
        // The full batches are on their way already: the window inserts them before any read.
        if (!staleMeanwhile)
            QVERIFY(
                QTest::qWaitFor([&] { return w.listBox(ListBox::定单)->items().count() == kItems; }, 5000));
        mayRead = true;
        QVERIFY(QTest::qWaitFor([&] { return counted >= 0 || superseded; }));
        worker.join();
        QCOMPARE(superseded.load(), staleMeanwhile);
        QCOMPARE(w.listBox(ListBox::定单)->items().count(), staleMeanwhile ? 0 : kItems);
        if (!staleMeanwhile) QCOMPARE(counted.load(), kItems);
    }
}

QTEST_MAIN(WindowBehaviourTest)
#include "window_behaviour_test.moc"
