// The real window under the offscreen platform: its controls, its events, the controls
// interface through the hand-over from worker threads, and the program against the demo site.

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <thread>

#ifndef Q_MOC_RUN  // moc stops at the Chinese names of the controls
#include "controls/buttons.h"
#include "controls_cases.h"
#include "demo/site/demo_site.h"
#include "demo/site/loopback_server.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/qt_controls.h"
#include "gui/shared/csv_file.h"
#include "gui/shared/display.h"
#include "gui/shared/translations.h"
#include "scrape/gbk.h"
#endif

using namespace tavro;
using controls::Button;
using controls::Caption;
using controls::EditBox;
using controls::ListBox;
using controls::ListView;
using scrape::Gbk;

namespace {

// A site that answers every page with nothing the actions can cut, and remembers requests.
struct QuietSite {
    // Every request gets an empty response, so each action finds nothing to cut, and the server
    // records the request.
    demo::LoopbackServer server{[](const demo::HttpRequestSeen&, demo::Connection& c) {
        c.Write(demo::LoopbackServer::Response(""));
    }};
    // Both site hosts point at the one server. When no vector is given, the URLs handed to the
    // browser are dropped. The vector must outlive the window, because the lambda keeps only the
    // pointer.
    gui::WindowConfig Config(std::vector<scrape::Text>* opened = nullptr) {
        gui::WindowConfig config;
        config.site = {server.host(), server.host()};
        config.openInBrowser = [opened](const scrape::Text& url) {
            if (opened) opened->push_back(url);
        };
        return config;
    }
    // Counts recorded requests whose target contains part anywhere as a substring, so a short part
    // can match several kinds of request.
    int RequestsFor(const std::string& part) const {
        int n = 0;
        for (const auto& r : server.requests())
            n += r.target.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
};

// Waits until the runner has no work, pumping the window's events for up to 5 ms per pass so
// worker hand-overs get served. A final processEvents then delivers what was posted at the very
// end.
void WaitIdle(gui::MainWindow& window) {
    window.runner().WaitIdle([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
    QCoreApplication::processEvents();
}

// Clicks the centre of the row's visual rectangle, so the row must be laid out and in view for the
// click to hit it.
void Click(gui::ListBoxWidget* list, int row) {
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// Each UTF-8 literal is converted with Gbk first, as the lists hold GBK bytes.
void Add(gui::MainWindow& w, ListBox box, std::initializer_list<std::string> items) {
    for (const auto& item : items)
        w.controls().ListBoxAdd(box, Gbk(item));
}

QString Status(gui::MainWindow& w) {
    return w.statusPart()->text();
}

// Polls with the Qt event loop running, 20 s by default.
template <typename Predicate>
bool WaitFor(Predicate done, int timeoutMs = 20000) {
    return QTest::qWaitFor(done, timeoutMs);
}

}  // namespace

// Each slot builds its own site and window, so no state carries over between tests.
class WindowTest : public QObject {
    Q_OBJECT
  private slots:
    void controlTree();
    void initialState();
    void catalogueSelections();
    void dealSelections();
    void rankingButtons();
    void programChangesRaiseNoEvent();
    void searchGame();
    void aNewFillStartsAtTheTop();
    void controlsTableOnTheWindowThread();
    void controlsTableThroughTheHandOver();
    void walkItemsArriveInOrder();
    void staysResponsiveWhileTheSiteStalls();
    void keyboardPath();
    void browserThatCannotStart();
    void chineseDialogsAndSafeFileNames();
    void endToEndAgainstTheDemoSite();
    void hotGamesAndRankingAgainstTheDemoSite();
};

// Checks the title, the frame geometry and, for each named widget, its class, parent, geometry and
// visibility.
void WindowTest::controlTree() {
    QuietSite site;
    gui::MainWindow w(site.Config());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QString("Tavro交易查询"));
    QCOMPARE(w.frameGeometry(), QRect(50, 50, 800, 634));

    // shown is visibility relative to the parent, not whether the widget is on screen.
    struct Row {
        const char* name;
        const char* kind;
        const char* parent;
        QRect geometry;
        bool shown;
    };
    const Row rows[] = {
        {"分组框2", "QGroupBox", "MainWindow", {8, 8, 776, 224}, true},
        {"分组框5", "QGroupBox", "MainWindow", {8, 240, 280, 56}, true},
        {"分组框1", "QGroupBox", "MainWindow", {8, 296, 280, 272}, true},
        {"分组框3", "QGroupBox", "MainWindow", {296, 240, 488, 328}, true},
        {"全局统计交易额", "tavro::gui::ReportView", "MainWindow", {24, 328, 248, 192}, true},
        {"按钮1", "QPushButton", "MainWindow", {24, 536, 64, 24}, true},
        {"游戏名", "tavro::gui::ListBoxWidget", "分组框2", {8, 16, 216, 200}, true},
        {"游戏名1", "tavro::gui::ListBoxWidget", "分组框2", {32, 120, 80, 32}, false},
        {"区", "tavro::gui::ListBoxWidget", "分组框2", {232, 16, 192, 200}, true},
        {"区1", "tavro::gui::ListBoxWidget", "分组框2", {208, 40, 96, 32}, false},
        {"服", "tavro::gui::ListBoxWidget", "分组框2", {432, 16, 184, 200}, true},
        {"服1", "tavro::gui::ListBoxWidget", "分组框2", {440, 24, 112, 176}, false},
        {"类别", "tavro::gui::ListBoxWidget", "分组框2", {624, 16, 144, 88}, true},
        {"类别1", "tavro::gui::ListBoxWidget", "分组框2", {672, 56, 72, 32}, false},
        {"成交量", "QPushButton", "分组框2", {632, 112, 48, 24}, true},
        {"未成交", "QPushButton", "分组框2", {696, 112, 48, 24}, true},
        {"标签1", "QLabel", "分组框2", {624, 144, 136, 16}, true},
        {"标签2", "QLabel", "分组框2", {624, 168, 136, 16}, true},
        {"状态", "QLabel", "分组框2", {624, 192, 136, 24}, true},
        {"游戏全名搜索", "QLineEdit", "分组框5", {8, 16, 192, 32}, true},
        {"游戏搜索", "QPushButton", "分组框5", {208, 16, 64, 32}, true},
        {"分组框6", "QGroupBox", "分组框1", {8, 16, 264, 216}, true},
        {"按钮2", "QPushButton", "分组框1", {104, 240, 64, 24}, true},
        {"统计游戏", "QLineEdit", "分组框1", {0, 168, 16, 16}, false},
        {"超级列表框1", "tavro::gui::ReportView", "分组框1", {216, 80, 48, 192}, false},
        {"分组框4", "QGroupBox", "分组框1", {168, -8, 112, 256}, false},
        {"全局统计", "tavro::gui::ListBoxWidget", "分组框6", {64, 104, 24, 128}, false},
        // Shown inside a hidden group box, so never seen either.
        {"热门游戏列表", "tavro::gui::ListBoxWidget", "分组框4", {8, 16, 48, 232}, true},
        {"热门游戏列表1", "tavro::gui::ListBoxWidget", "分组框4", {64, 48, 16, 200}, true},
        {"定单", "tavro::gui::ListBoxWidget", "分组框3", {8, 16, 336, 304}, true},
        {"单价", "tavro::gui::ListBoxWidget", "分组框3", {344, 16, 144, 304}, true},
        {"定单1", "tavro::gui::ListBoxWidget", "分组框3", {152, 128, 72, 32}, false},
        {"总合", "tavro::gui::ReportView", "分组框3", {248, 144, 80, 64}, false},
    };
    // Item views and line edits must also carry their object name as accessible name. Every
    // QListView must allow a single selection and use uniform item sizes.
    for (const Row& r : rows) {
        auto* widget = w.findChild<QWidget*>(r.name);
        QVERIFY2(widget, r.name);
        QCOMPARE(QString(widget->metaObject()->className()), QString(r.kind));
        QCOMPARE(widget->parentWidget()->objectName(), QString(r.parent));
        QCOMPARE(widget->geometry(), r.geometry);
        QCOMPARE(widget->isVisibleTo(widget->parentWidget()), r.shown);
        if (qobject_cast<QAbstractItemView*>(widget) || qobject_cast<QLineEdit*>(widget)) {
            QCOMPARE(widget->accessibleName(), QString(r.name));
        }
        if (auto* list = qobject_cast<QListView*>(widget)) {
            QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
            QVERIFY(list->uniformItemSizes());
        }
    }
    auto* bar = w.findChild<QStatusBar*>("状态条1");
    QVERIFY(bar);
    // The status bar fills the last 20 pixels across the window's whole width.
    QCOMPARE(bar->geometry(), QRect(0, w.height() - 20, w.width(), 20));  // on the bottom edge
    auto* table = w.findChild<gui::ReportView*>("全局统计交易额");
    QCOMPARE(table->model()->headerData(0, Qt::Horizontal).toString(), QString("游戏名"));
    QCOMPARE(table->model()->headerData(1, Qt::Horizontal).toString(), QString("交易额"));
    QCOMPARE(table->columnWidth(0), 130);
    QCOMPARE(table->columnWidth(1), 80);
    QCOMPARE(w.findChild<gui::ReportView*>("总合")->columnWidth(0), 50);
    // Its own flag says shown, but its group box 分组框4 is hidden.
    QVERIFY(!w.findChild<QWidget*>("热门游戏列表")->isVisible());
    QCOMPARE(w.findChild<gui::ReportView*>("超级列表框1")->columnWidth(0), 80);
    QCOMPARE(w.dealMenu()->actions().at(0)->text(), QString("查看该定单"));
    QCOMPARE(w.hotGameMenu()->actions().at(0)->text(), QString("统计该游戏"));
    WaitIdle(w);
}

// Only 按钮2 starts disabled; every list box is enabled.
void WindowTest::initialState() {
    QuietSite site;
    gui::MainWindow w(site.Config());
    w.show();
    QCOMPARE(Status(w), QString("状态："));
    QCOMPARE(w.editBox(EditBox::游戏全名搜索)->text(), QString("请输入游戏全名"));
    QCOMPARE(w.dealGroup()->title(), QString("定单区"));
    QCOMPARE(w.findChild<QGroupBox*>("分组框2")->title(), QString("游戏名/区/服务器/类型"));
    QCOMPARE(w.button(Button::游戏搜索)->text(), QString("搜索"));
    QCOMPARE(w.button(Button::按钮2)->text(), QString("统计成交"));
    QVERIFY(!w.button(Button::按钮2)->isEnabled());
    for (auto b : {Button::成交量, Button::未成交, Button::游戏搜索, Button::按钮1})
        QVERIFY(w.button(b)->isEnabled());
    for (const ListBox box : controls::AllOf<ListBox>())
        QVERIFY(w.listBox(box)->isEnabled());
    WaitIdle(w);
    QCOMPARE(site.RequestsFor("gm=20c8bbc1b9794fc98bd96859624d4769"), 1);  // the game list started by itself
}

// Clicking a visible list selects the same row in its hidden key list. Only a game or area click
// then requests the next level with that key.
void WindowTest::catalogueSelections() {
    QuietSite site;
    gui::MainWindow w(site.Config());
    w.show();
    WaitIdle(w);
    Add(w, ListBox::游戏名, {"甲", "乙"});
    Add(w, ListBox::游戏名1, {"g1", "g2"});
    Click(w.listBox(ListBox::游戏名), 1);
    WaitIdle(w);
    // Row 1 of 游戏名 maps to key g2 in 游戏名1, which appears in the areas request.
    QCOMPARE(site.RequestsFor("&gm=g2&ga=&gs="), 1);
    QCOMPARE(w.controls().ListBoxCurrent(ListBox::游戏名1), 1);

    // 区1 shorter than 区: the last item of 区1 becomes current, then the servers load.
    Add(w, ListBox::区, {"a", "b", "c"});
    Add(w, ListBox::区1, {"ka", "kb"});
    Click(w.listBox(ListBox::区), 2);
    // Row 2 has no twin in the two-item 区1, so its last row, 1, becomes current.
    QCOMPARE(w.controls().ListBoxCurrent(ListBox::区1), 1);
    WaitIdle(w);
    QCOMPARE(site.RequestsFor("&ga=kb&gs=-1"), 1);

    Add(w, ListBox::服, {"s1", "s2"});
    Add(w, ListBox::服1, {"k1", "k2"});
    Click(w.listBox(ListBox::服), 1);
    QCOMPARE(w.controls().ListBoxCurrent(ListBox::服1), 1);
    Add(w, ListBox::类别, {"c1", "c2", "c3"});
    Add(w, ListBox::类别1, {"k1", "k2", "k3"});
    Click(w.listBox(ListBox::类别), 2);
    QCOMPARE(w.controls().ListBoxCurrent(ListBox::类别1), 2);
    // The keyboard selects as the mouse does.
    QTest::keyClick(w.listBox(ListBox::类别), Qt::Key_Up);
    QCOMPARE(w.controls().ListBoxCurrent(ListBox::类别1), 1);
    WaitIdle(w);
    // Still one request: neither the server clicks nor the category clicks and key presses added
    // any.
    QCOMPARE(site.RequestsFor("&ga=kb&gs=-1"), 1);  // a server or category selection loads nothing
}

// Deal links come from 定单1's current row, which only a click on 定单 moves.
void WindowTest::dealSelections() {
    QuietSite site;
    std::vector<scrape::Text> opened;
    gui::MainWindow w(site.Config(&opened));
    w.show();
    WaitIdle(w);
    for (int i = 0; i < 6; ++i) {
        w.controls().ListBoxAdd(ListBox::定单, "t" + std::to_string(i));
        w.controls().ListBoxAdd(ListBox::定单1, "http://d/" + std::to_string(i));
        w.controls().ListBoxAdd(ListBox::单价, "p" + std::to_string(i));
    }
    // With nothing selected, the action only sets a status text.
    w.dealMenu()->actions().at(0)->trigger();
    QVERIFY(opened.empty());  // nothing selected: nothing handed to the shell
    QCOMPARE(Status(w), QString("请先选择一个定单"));

    Click(w.listBox(ListBox::定单), 3);
    QCOMPARE(w.controls().ListBoxCurrent(ListBox::定单1), 3);
    QCOMPARE(w.controls().ListBoxCurrent(ListBox::单价), 3);
    // A click on 单价 moves 定单 but leaves 定单1 at 3, so the link opened next is still row 3's.
    Click(w.listBox(ListBox::单价), 5);
    QCOMPARE(w.controls().ListBoxCurrent(ListBox::定单), 5);
    QCOMPARE(w.controls().ListBoxCurrent(ListBox::定单1), 3);
    w.dealMenu()->actions().at(0)->trigger();
    QCOMPARE(opened, std::vector<scrape::Text>{"http://d/3"});

    // The right button pops the menu up 3 pixels right of and below the pointer.
    auto* list = w.listBox(ListBox::定单);
    const QPoint at = list->visualRect(list->model()->index(1, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
    QTRY_VERIFY(w.dealMenu()->isVisible());
    QCOMPARE(w.dealMenu()->pos(), list->viewport()->mapToGlobal(at) + QPoint(3, 3));
    w.dealMenu()->close();

    // 未成交 opens a search URL in the browser rather than loading a page. No game or area is
    // selected here, so the key parts of the URL are empty. The earlier deal link makes the count
    // two.
    w.button(Button::未成交)->click();
    WaitIdle(w);
    QTRY_COMPARE(opened.size(), size_t{2});
    QCOMPARE(opened.back(),
             "http://" + site.server.host() +
                 "/search/-1.shtml?ga=&gs=&cate=-1&basictype=20000&sort=MoneyAveragePrice_ASC");
}

// Checks the enabled state of 按钮1, 按钮2 and the hot-game lists before, during and after a ranking
// run.
void WindowTest::rankingButtons() {
    QuietSite site;
    gui::MainWindow w(site.Config());
    w.show();
    WaitIdle(w);
    w.button(Button::按钮1)->click();
    // 按钮2 is enabled as soon as 按钮1 is clicked, before the hot-game load has ended.
    QVERIFY(w.button(Button::按钮2)->isEnabled());  // at once, not when the load ends
    WaitIdle(w);
    w.button(Button::按钮2)->click();
    // While the ranking runs, 按钮1 and both hot-game lists are disabled, but 按钮2 stays usable.
    QVERIFY(!w.button(Button::按钮1)->isEnabled());
    QVERIFY(!w.listBox(ListBox::热门游戏列表)->isEnabled());
    QVERIFY(!w.listBox(ListBox::全局统计)->isEnabled());
    QVERIFY(w.button(Button::按钮2)->isEnabled());
    WaitIdle(w);
    // No hot games: one run with the empty key, then the end.
    QCOMPARE(site.RequestsFor("&gm=&raceid=-1&ga=-1&gs=-1&bt=-1&sort=-1&section=&pg=2&ps=10000"), 1);
    QVERIFY(w.button(Button::按钮1)->isEnabled());
    QVERIFY(w.listBox(ListBox::热门游戏列表)->isEnabled());
    // The single run with the empty key still leaves one row in the table.
    QCOMPARE(w.listView(ListView::全局统计交易额)->rows().count(), 1);
}

// Selecting or clearing through the controls interface emits no itemSelected signal and starts no
// load.
void WindowTest::programChangesRaiseNoEvent() {
    QuietSite site;
    gui::MainWindow w(site.Config());
    w.show();
    WaitIdle(w);
    Add(w, ListBox::游戏名, {"甲", "乙"});
    Add(w, ListBox::区, {"a"});
    QSignalSpy games(w.listBox(ListBox::游戏名), &gui::ListBoxWidget::itemSelected);
    w.controls().ListBoxSetCurrent(ListBox::游戏名, 1);
    w.controls().ListBoxSetCurrent(ListBox::区, 0);
    w.controls().ListBoxClear(ListBox::游戏名);
    WaitIdle(w);
    QCOMPARE(games.count(), 0);
    QCOMPARE(site.server.requests().size(), size_t{1});  // the game list, nothing else
}

// A new query's deals are seen from the first, not at the old query's scroll position.
void WindowTest::aNewFillStartsAtTheTop() {
    QuietSite site;
    gui::MainWindow w(site.Config());
    w.show();
    WaitIdle(w);
    // 300 rows are enough to give the deal and price lists a scroll range.
    auto fill = [&w] {
        for (int i = 0; i < 300; ++i) {
            w.controls().ListBoxAdd(ListBox::定单, "deal " + std::to_string(i));
            w.controls().ListBoxAdd(ListBox::单价, std::to_string(i));
        }
    };
    fill();
    QScrollBar* bar = w.listBox(ListBox::定单)->verticalScrollBar();
    // The short wait lets the view lay out its new rows so the scroll bar's maximum is current
    // before it is set.
    QTest::qWait(50);
    bar->setValue(bar->maximum());
    QVERIFY(bar->value() > 0);
    // After clearing and refilling, both lists and the first visible row are back at the top.
    w.controls().ListBoxClear(ListBox::定单);
    w.controls().ListBoxClear(ListBox::单价);
    fill();
    QTest::qWait(50);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(w.listBox(ListBox::单价)->verticalScrollBar()->value(), 0);
    QCOMPARE(w.listBox(ListBox::定单)->indexAt(QPoint(2, 2)).row(), 0);
}

// The search picks the first game whose name contains the text, ignoring case. "DRAG" lands on row
// 1, not on row 2 "Dragon 乙". Return in the edit box searches as the button does.
void WindowTest::searchGame() {
    QuietSite site;
    gui::MainWindow w(site.Config());
    w.show();
    WaitIdle(w);
    // The list is still empty, so the status names no game.
    w.button(Button::游戏搜索)->click();  // the initial text matches nothing
    QCOMPARE(Status(w), QString("当前正在检索   "));
    Add(w, ListBox::游戏名, {"Alpha", "dragon 甲", "Dragon 乙"});
    Add(w, ListBox::游戏名1, {"k0", "k1", "k2"});
    w.controls().ListBoxSetCurrent(ListBox::游戏名, 0);
    w.button(Button::游戏搜索)->click();
    QCOMPARE(w.controls().ListBoxCurrent(ListBox::游戏名), 0);  // unchanged
    w.editBox(EditBox::游戏全名搜索)->setText("DRAG");
    QTest::keyClick(w.editBox(EditBox::游戏全名搜索), Qt::Key_Return);
    QCOMPARE(w.controls().ListBoxCurrent(ListBox::游戏名), 1);
    QCOMPARE(Status(w), QString("当前正在检索   dragon 甲"));
    w.editBox(EditBox::游戏全名搜索)->setText("dragon 乙");
    w.button(Button::游戏搜索)->click();
    QCOMPARE(w.controls().ListBoxCurrent(ListBox::游戏名), 2);
    WaitIdle(w);
    // A search moves only 游戏名: 游戏名1 stays unselected, so no areas request is sent.
    QCOMPARE(site.RequestsFor("&gm=k"), 0);  // no areas load, 游戏名1 not moved
    QCOMPARE(w.controls().ListBoxCurrent(ListBox::游戏名1), -1);
}

// Each shared controls case runs directly on the window's thread against a fresh window; an empty
// result means it passed.
void WindowTest::controlsTableOnTheWindowThread() {
    QuietSite site;
    for (const auto& c : testing::ControlsCases()) {
        gui::MainWindow w(site.Config());
        WaitIdle(w);
        QVERIFY2(c.run(w.controls()).empty(), c.name);
    }
}

// Runs the same cases from a worker thread through WindowControls with a token that is always
// wanted. Flush makes every queued change reach the window before done is set. result is read only
// after join.
void WindowTest::controlsTableThroughTheHandOver() {
    QuietSite site;
    for (const auto& c : testing::ControlsCases()) {
        gui::MainWindow w(site.Config());
        WaitIdle(w);
        std::string result = "not run";
        std::atomic<bool> done{false};
        std::thread worker([&] {
            const app::AlwaysWanted wanted;
            gui::WindowControls controls(w, wanted);
            result = c.run(controls);
            controls.Flush();
            done = true;
        });
        QVERIFY(WaitFor([&] { return done.load(); }));
        worker.join();
        QVERIFY2(result.empty(), (std::string(c.name) + ": " + result).c_str());
    }
}

// Each item is appended to 定单 and inserted at index 1 of 总合. Into the empty table, "0" lands at
// row 0. Each later insert pushes the previous ones down, giving 0, 4999, 4998, … 1.
void WindowTest::walkItemsArriveInOrder() {
    // Many items from a worker, in batches, come out in the order they went in.
    QuietSite site;
    gui::MainWindow w(site.Config());
    w.show();
    WaitIdle(w);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        const app::AlwaysWanted wanted;
        gui::WindowControls controls(w, wanted);
        for (int i = 0; i < 5000; ++i) {
            controls.ListBoxAdd(ListBox::定单, std::to_string(i));
            controls.ListViewInsert(ListView::总合, 1, std::to_string(i));
            controls.ProcessPendingEvents();
        }
        controls.Flush();
        done = true;
    });
    QVERIFY(WaitFor([&] { return done.load(); }));
    worker.join();
    auto& items = w.listBox(ListBox::定单)->items();
    QCOMPARE(items.count(), 5000);
    for (int i = 0; i < 5000; ++i)
        QCOMPARE(std::string(items.text(i)), std::to_string(i));
    auto& rows = w.listView(ListView::总合)->rows();
    QCOMPARE(rows.cell(0, 0), std::string("0"));
    QCOMPARE(rows.cell(1, 0), std::string("4999"));
    QCOMPARE(rows.cell(4999, 0), std::string("1"));
}

// The server never answers and holds each connection until the client closes it. With 800 ms
// timeouts the query fails on receive. A 10 ms timer proves the event loop kept running meanwhile.
void WindowTest::staysResponsiveWhileTheSiteStalls() {
    demo::LoopbackServer stalled([](const demo::HttpRequestSeen&, demo::Connection& c) {
        while (!c.WaitForPeerClose(20)) {
        }
    });
    gui::WindowConfig config;
    config.site = {stalled.host(), stalled.host()};
    config.limits.connectTimeout = config.limits.receiveTimeout = config.limits.sendTimeout =
        std::chrono::milliseconds(800);
    gui::MainWindow w(config);
    w.show();
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    w.button(Button::成交量)->click();
    // The busy cursor shows while the query waits and returns to the arrow after the failure.
    QVERIFY(WaitFor([&] { return w.cursor().shape() == Qt::BusyCursor; }));
    QVERIFY(WaitFor([&] { return w.captionLabel(Caption::状态)->text() == "查询失败"; }));
    QVERIFY(ticks > 5);  // the window's thread went on while the query waited
    QVERIFY(WaitFor([&] { return w.cursor().shape() == Qt::ArrowCursor; }));
    QCOMPARE(Status(w), QString("查询失败：%1 接收超时").arg(QString::fromStdString(stalled.host())));
    // The failed query leaves the deal count in 标签1 empty.
    QCOMPARE(w.captionLabel(Caption::标签1)->text(), QString("成交  笔"));
    WaitIdle(w);
}

// Tab walks the listed widgets in order. The loop checks the focus before each Tab, so the last
// name is reached from 按钮1.
void WindowTest::keyboardPath() {
    QuietSite site;
    gui::MainWindow w(site.Config());
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const char* path[] = {"游戏名",         "区",           "服",          "类别", "成交量",
                          "未成交",         "游戏全名搜索", "游戏搜索",    "定单", "单价",
                          "全局统计交易额", "按钮1",        "行情分析按钮"};
    w.findChild<QWidget*>(path[0])->setFocus();
    for (const char* name : path) {
        QCOMPARE(QApplication::focusWidget()->objectName(), QString(name));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    WaitIdle(w);

    // Enter on a focused button presses it.
    const size_t before = site.server.requests().size();
    w.button(Button::成交量)->setFocus();
    QTest::keyClick(w.button(Button::成交量), Qt::Key_Return);
    WaitIdle(w);
    // Enter on the focused 成交量 starts the deal query, which sends exactly one request to this
    // site.
    QCOMPARE(site.server.requests().size(), before + 1);  // the deal query's page

    // The Menu key and Shift+F10 open 定单's menu at its current item.
    Add(w, ListBox::定单, {"甲", "乙"});
    Add(w, ListBox::定单1, {"/d/1", "/d/2"});
    for (const QKeyCombination keys :
         {QKeyCombination(Qt::Key_Menu), QKeyCombination(Qt::SHIFT, Qt::Key_F10)}) {
        gui::ListBoxWidget* deals = w.listBox(ListBox::定单);
        deals->setFocus();
        deals->setCurrentIndex(deals->model()->index(1, 0));
        // A keyboard-reason context menu event carries each combination's modifiers. It goes
        // straight to the list, and the menu must open at or below the top of the current row.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint(), keys.keyboardModifiers());
        QApplication::sendEvent(deals, &menu);
        QVERIFY(QTest::qWaitFor([&] { return w.dealMenu()->isVisible(); }, 2000));
        const QRect row = deals->visualRect(deals->currentIndex());
        QVERIFY(w.dealMenu()->geometry().top() >= deals->viewport()->mapToGlobal(row.topLeft()).y());
        w.dealMenu()->hide();
    }
}

// Qt's own texts in Chinese under a Chinese locale; site names cleaned for a file name.
void WindowTest::chineseDialogsAndSafeFileNames() {
    // The Chinese default locale is set only while installing the translations, then restored to
    // C.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    gui::InstallQtTranslations(*qApp);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("取消"));
    QLocale::setDefault(QLocale::c());
    // Slashes and backslashes become '_'. A name made only of dots or spaces becomes "-", while
    // other text, Chinese included, is kept.
    const struct {
        const char* in;
        const char* out;
    } kNames[] = {
        {"../../..", ".._.._.."}, {"..", "-"}, {"a/b\\c", "a_b_c"}, {"  ", "-"}, {"沧浪亭1服", "沧浪亭1服"}};
    for (const auto& c : kNames)
        QCOMPARE(gui::FileNamePart(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    // ExportFileName cleans each part, joins the parts with '-' and adds ".csv".
    QCOMPARE(gui::ExportFileName({"../..", "a/b", "盯盘"}), QString(".._..-a_b-盯盘.csv"));
}

// A browser that cannot be started says so; a copied link is confirmed.
void WindowTest::browserThatCannotStart() {
    // Without openInBrowser the desktop opener is used; it reports failure here. The third menu
    // action copies the link and confirms it in the status bar.
    QuietSite site;
    gui::WindowConfig config = site.Config();
    config.openInBrowser = nullptr;
    config.openOnDesktop = [](const QUrl&) { return false; };
    gui::MainWindow w(config);
    w.show();
    WaitIdle(w);
    Add(w, ListBox::定单, {"甲"});
    Add(w, ListBox::定单1, {"http://d/1"});
    w.controls().ListBoxSetCurrent(ListBox::定单, 0);
    w.controls().ListBoxSetCurrent(ListBox::定单1, 0);
    w.dealMenu()->actions().at(0)->trigger();  // 查看该定单
    QCOMPARE(Status(w), QString("无法打开浏览器：桌面没有可用的浏览器"));
    w.dealMenu()->actions().at(2)->trigger();  // 复制链接
    QCOMPARE(Status(w), QString("已复制链接"));
    QCOMPARE(QApplication::clipboard()->text(), QString("http://d/1"));
}

namespace {

// The listing server resolves site only when a request arrives, so it can start before site
// exists. The site is built with the listing host, so its deal and search links point there. home
// is created afterwards, because it takes the site's handler.
struct DemoFixture {
    std::unique_ptr<demo::DemoSite> site;
    demo::LoopbackServer listing{
        [this](const demo::HttpRequestSeen& r, demo::Connection& c) { site->Handler()(r, c); }};
    std::unique_ptr<demo::LoopbackServer> home;
    std::vector<scrape::Text> opened;
    DemoFixture() {
        site = std::make_unique<demo::DemoSite>(listing.host());
        home = std::make_unique<demo::LoopbackServer>(site->Handler());
    }
    gui::WindowConfig Config() {
        gui::WindowConfig config;
        config.site = {listing.host(), home->host()};
        config.openInBrowser = [this](const scrape::Text& url) { opened.push_back(url); };
        return config;
    }
};

// A screenshot is written only when TAVRO_SCREENSHOTS names a directory.
void SaveScreenshot(QWidget& w, const char* name) {
    const QByteArray dir = qgetenv("TAVRO_SCREENSHOTS");
    if (!dir.isEmpty()) w.grab().save(QString(dir) + "/" + name + ".png");
}

}  // namespace

void WindowTest::endToEndAgainstTheDemoSite() {
    DemoFixture demo;
    gui::MainWindow w(demo.Config());
    w.show();
    auto* games = w.listBox(ListBox::游戏名);
    // Waits for the whole game list before using it. The key list then lines up with the names row
    // by row.
    QVERIFY(WaitFor([&] { return games->items().count() == demo::DemoSite::kGameCount; }));
    WaitIdle(w);
    QCOMPARE(std::string(w.listBox(ListBox::游戏名1)->items().text(0)), demo.site->games()[0].key);
    QCOMPARE(gui::Display(games->items().text(0)), QString::fromStdString(demo.site->games()[0].name));

    Click(games, 0);
    WaitIdle(w);
    QVERIFY(w.listBox(ListBox::区)->items().count() >= 4);
    QCOMPARE(w.listBox(ListBox::类别)->items().count(), 6);
    Click(w.listBox(ListBox::区), 0);
    WaitIdle(w);
    QVERIFY(w.listBox(ListBox::服)->items().count() >= 5);
    Click(w.listBox(ListBox::服), 0);
    w.button(Button::成交量)->click();
    // Deal queries against the demo site can take a while, hence the 60 s wait for the end
    // caption.
    QVERIFY(WaitFor([&] { return w.captionLabel(Caption::状态)->text() == "查询完毕！"; }, 60000));
    WaitIdle(w);
    SaveScreenshot(w, "deals");

    auto& c = w.controls();
    // The deal, link, price and 总合 lists all hold one entry per deal.
    const int deals = demo::DemoSite::kLargeDealCount;
    QCOMPARE(c.ListBoxCount(ListBox::定单), deals);
    QCOMPARE(c.ListBoxCount(ListBox::定单1), deals);
    QCOMPARE(c.ListBoxCount(ListBox::单价), deals);
    QCOMPARE(c.ListViewCount(ListView::总合), deals);
    QCOMPARE(w.captionLabel(Caption::标签1)->text(), QString("成交 %1 笔").arg(deals));
    QVERIFY(w.captionLabel(Caption::标签2)->text().startsWith("交易 "));
    // The group title is the game, area and server names run together, followed by three spaces
    // and 成交定单.
    const QString expectedGroup =
        gui::Display(c.ListBoxItemText(ListBox::游戏名, 0) + c.ListBoxItemText(ListBox::区, 0) +
                     c.ListBoxItemText(ListBox::服, 0)) +
        "   成交定单";
    QCOMPARE(w.dealGroup()->title(), expectedGroup);
    QVERIFY(Status(w).contains("<>"));
    QVERIFY(Status(w).contains(QString("成交 %1 笔 定单   统计交易额为：  ").arg(deals)));

    // Opening row 2 hands the browser 定单1's row 2, a deal link on the listing host.
    Click(w.listBox(ListBox::定单), 2);
    w.dealMenu()->actions().at(0)->trigger();
    QCOMPARE(demo.opened.size(), size_t{1});
    QCOMPARE(demo.opened[0], c.ListBoxItemText(ListBox::定单1, 2));
    QVERIFY(demo.opened[0].starts_with("http://" + demo.listing.host() + "/deal/"));
    // A category picked with the keyboard narrows the next query to what the site has for it.
    auto* categories = w.listBox(ListBox::类别);
    // After a click on row 0, Down selects category 1 in 类别1 as well. The next query must then
    // return exactly the count the site has for that category.
    categories->setFocus();
    Click(categories, 0);
    QTest::keyClick(categories, Qt::Key_Down);
    QCOMPARE(c.ListBoxCurrent(ListBox::类别1), 1);
    w.button(Button::成交量)->click();
    const int narrowed =
        demo.site->DealCount(c.ListBoxItemText(ListBox::游戏名1, 0), c.ListBoxItemText(ListBox::区1, 0),
                             c.ListBoxItemText(ListBox::服1, 0), c.ListBoxItemText(ListBox::类别1, 1));
    QVERIFY(WaitFor(
        [&] { return w.captionLabel(Caption::标签1)->text() == QString("成交 %1 笔").arg(narrowed); }));
    WaitIdle(w);
    QCOMPARE(c.ListBoxCount(ListBox::定单), narrowed);

    // 未成交's URL uses the game key and area key but leaves the server part empty.
    w.button(Button::未成交)->click();
    QTRY_COMPARE(demo.opened.size(), size_t{2});
    QCOMPARE(demo.opened[1], "http://" + demo.listing.host() + "/search/" + demo.site->games()[0].key +
                                 "-1.shtml?ga=" + c.ListBoxItemText(ListBox::区1, 0) +
                                 "&gs=&cate=-1&basictype=20000&sort=MoneyAveragePrice_ASC");
}

// 按钮1 loads the hot games, and their count appears in 统计游戏.
void WindowTest::hotGamesAndRankingAgainstTheDemoSite() {
    DemoFixture demo;
    gui::MainWindow w(demo.Config());
    w.show();
    WaitIdle(w);
    w.button(Button::按钮1)->click();
    WaitIdle(w);
    auto& c = w.controls();
    const int hot = demo::DemoSite::kHotGameCount;
    QCOMPARE(c.ListViewCount(ListView::全局统计交易额), hot);
    QCOMPARE(c.ListBoxCount(ListBox::热门游戏列表1), hot);
    QCOMPARE(c.EditText(EditBox::统计游戏), std::to_string(hot));

    w.button(Button::按钮2)->click();
    // These flags record whether the table filled row by row, and whether 按钮1 came back before
    // 全局统计 was full.
    bool grewRowByRow = false;
    bool enabledEarly = false;
    QVERIFY(WaitFor(
        [&] {
            const int rows = w.listView(ListView::全局统计交易额)->rows().count();
            const bool ended = w.button(Button::按钮1)->isEnabled();
            if (rows > 0 && rows < hot) grewRowByRow = true;
            if (ended && c.ListBoxCount(ListBox::全局统计) < hot) enabledEarly = true;
            return ended;
        },
        120000));
    QVERIFY(!enabledEarly);
    WaitIdle(w);
    SaveScreenshot(w, "ranking");
    QVERIFY(grewRowByRow);
    QCOMPARE(c.ListViewCount(ListView::全局统计交易额), hot);
    QCOMPARE(c.ListBoxCount(ListBox::全局统计), hot);
    // The failing game's amount is empty, and the status counts it as the one game of
    // kHotGameCount whose page failed with HTTP 500.
    QCOMPARE(c.ListViewItemText(ListView::全局统计交易额, demo::DemoSite::kFailingHotGame, 1), std::string());
    QVERIFY(!c.ListViewItemText(ListView::全局统计交易额, 0, 1).empty());
    QCOMPARE(Status(w), QString("统计未完成：已统计 %1 / %2 个游戏，其余页面获取失败（HTTP 状态 500）")
                            .arg(hot - 1)
                            .arg(hot));
}

QTEST_MAIN(WindowTest)
#include "window_test.moc"
