// The analysis window with the real main window, offscreen: where it opens from, what it
// follows, and what a trader does in it (sort, filter, copy, export, open a deal).

#include <unistd.h>

#include <QApplication>
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineSeries>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <QXYSeries>
#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>

#ifndef Q_MOC_RUN  // moc stops at the Chinese names of the controls
#include "analysis/figures.h"
#include "analysis/watch.h"
#include "controls/buttons.h"
#include "demo/site/demo_site.h"
#include "demo/site/loopback_server.h"
#include "gui/analysis/analysis_window.h"
#include "gui/analysis/deal_table_model.h"
#include "gui/main_window/main_window.h"
#include "gui/shared/csv_file.h"
#include "scrape/gbk.h"
#include "tests/fakes/deal_rows.h"
#endif

using namespace tavro;
using controls::Button;
using controls::ListBox;
using scrape::Gbk;

namespace {

struct Demo {
    std::unique_ptr<demo::DemoSite> site;
    demo::LoopbackServer listing{
        [this](const demo::HttpRequestSeen& r, demo::Connection& c) { site->Handler()(r, c); }};
    std::vector<scrape::Text> opened;
    Demo() { site = std::make_unique<demo::DemoSite>(listing.host()); }
    gui::WindowConfig Config() {
        gui::WindowConfig config;
        config.site = {listing.host(), listing.host()};
        config.openInBrowser = [this](const scrape::Text& url) { opened.push_back(url); };
        return config;
    }
};

void WaitIdle(gui::MainWindow& window) {
    window.runner().WaitIdle([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
    QCoreApplication::processEvents();
}

// Deals of known prices: "<v>元/件", titles 甲<i>, amounts v × 2.
analysis::SnapshotPtr Fixture(std::initializer_list<double> values, const std::string& game = "星海远征") {
    auto s = std::make_shared<analysis::DealSnapshot>();
    s->game = {Gbk(game), "g"};
    s->area = {Gbk("移动1区"), "a"};
    s->server = {Gbk("沧浪亭1服"), "s"};
    s->category = {Gbk("装备"), "c"};
    s->fetchedAt = std::chrono::system_clock::now();
    s->siteCount = std::to_string(values.size());
    std::vector<fakes::DealValues> deals;
    int i = 0;
    for (const double v : values) {
        char price[32];
        std::snprintf(price, sizeof price, "%g", v);
        deals.push_back({Gbk("甲" + std::to_string(i)) + (i % 2 == 0 ? Gbk(" 金") : ""),
                         "/deal/" + std::to_string(i) + ".shtml", Gbk(std::string(price) + "元/件"),
                         std::to_string(v * 2)});
        ++i;
    }
    s->rows = fakes::RowsOf(deals);
    s->total = analysis::WindowTotal(s->rows);
    return s;
}

QStringList Column(gui::AnalysisWindow& a, int column) {
    QStringList cells;
    for (int r = 0; r < a.rows()->rowCount(); ++r)
        cells << a.rows()->index(r, column).data().toString();
    return cells;
}

}  // namespace

class AnalysisWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void opensFromTheMenuAndTheStatusBarAndFollowsQueries();
    void sortFilterCopyAndOpen();
    void tableOrdersAsAStableSortAndFiltersAsContains();
    void selectionOutlivesSortAndFilter();
    void exportWritesWholeFilesOrNone();
    void filterBelongsToItsMarketAndExportsWhatIsShown();
    void histogramOfAFixture();
    void labelsSayWhichMedianAndWhichEndIsDear();
    void comparisonAcrossTheDemoArea();
    void watchRefreshesOnItsOwn();
};

void AnalysisWindowTest::opensFromTheMenuAndTheStatusBarAndFollowsQueries() {
    Demo demo;
    gui::MainWindow w(demo.Config());
    w.show();
    WaitIdle(w);
    const QRect statusBar = w.findChild<QStatusBar*>("状态条1")->geometry();
    QCOMPARE(w.dealMenu()->actions().at(1)->text(), QString("行情分析…"));
    QCOMPARE(w.dealMenu()->actions().at(2)->text(), QString("复制链接"));

    // The demo's first selection, queried as a user would.
    for (const ListBox box : {ListBox::游戏名, ListBox::区}) {
        w.listBox(box)->setCurrentIndex(w.listBox(box)->model()->index(0, 0));
        WaitIdle(w);
    }
    for (const ListBox box : {ListBox::服, ListBox::类别})
        w.listBox(box)->setCurrentIndex(w.listBox(box)->model()->index(0, 0));
    w.button(Button::成交量)->click();
    WaitIdle(w);
    QVERIFY(w.latestDeals());

    w.dealMenu()->actions().at(1)->trigger();
    gui::AnalysisWindow* a = w.analysisWindow();
    QVERIFY(a);
    QVERIFY(a->isVisible());
    QCOMPARE(a->objectName(), QString("行情分析"));
    QVERIFY(a->windowTitle().startsWith("行情分析 — 星海远征 / 移动1区 / 沧浪亭1服 / 游戏币"));
    QCOMPARE(a->table()->model()->rowCount(), demo::DemoSite::kLargeDealCount);
    QCOMPARE(a->value("成交笔数")->text(),
             QLocale(QLocale::English).toString(demo::DemoSite::kLargeDealCount));
    QCOMPARE(a->value("站点笔数")->text(),
             QLocale(QLocale::English).toString(demo::DemoSite::kLargeDealCount));
    QVERIFY(a->value("中位单价")->text().startsWith("1元="));
    QCOMPARE(a->value("中位单价")->accessibleName(), QString("中位单价"));
    // The same total, its thousands grouped for reading.
    QCOMPARE("交易 " + a->value("成交额")->text().chopped(2).remove(',') + "  元",
             w.findChild<QLabel*>("标签2")->text());

    a->hide();
    w.analysisButton()->click();  // the status bar's right end: the same window again
    QCOMPARE(w.analysisWindow(), a);
    QVERIFY(a->isVisible());
    QCOMPARE(w.findChild<QStatusBar*>("状态条1")->geometry(), statusBar);  // nothing of the form moved

    // A new query is followed; a pinned window keeps what it shows.
    w.controls().Publish(Fixture({1, 2, 3}));
    QCOMPARE(a->table()->model()->rowCount(), 3);
    a->findChild<QCheckBox*>("固定当前结果")->setChecked(true);
    w.controls().Publish(Fixture({1, 2, 3, 4, 5}));
    QCOMPARE(a->table()->model()->rowCount(), 3);
    w.OpenAnalysis();
    QCOMPARE(a->table()->model()->rowCount(), 3);

    // Within the screen, whatever its size.
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(QRect(QPoint(0, 0), a->size())));
    // Esc in an open drop-down closes the drop-down; Esc then closes the window, as it would a dialog.
    QApplication::setActiveWindow(a);
    QVERIFY(QTest::qWaitForWindowActive(a));
    auto* forms = a->findChild<QComboBox*>();
    QVERIFY(forms != nullptr);
    forms->showPopup();
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    QVERIFY(a->isVisible());
    QTest::keyClick(a, Qt::Key_Escape);
    QVERIFY(!a->isVisible());
}

void AnalysisWindowTest::sortFilterCopyAndOpen() {
    Demo demo;
    gui::MainWindow w(demo.Config());
    WaitIdle(w);
    w.controls().Publish(Fixture({10, 9, 100, 2.5, 9.5}));
    w.OpenAnalysis();
    gui::AnalysisWindow& a = *w.analysisWindow();

    a.table()->horizontalHeader()->setSortIndicator(gui::DealTableModel::Value, Qt::AscendingOrder);
    QCOMPARE(Column(a, gui::DealTableModel::Value), QStringList({"2.5", "9", "9.5", "10", "100"}));
    QCOMPARE(a.shownCount()->text(), QString("显示 5 / 5 笔"));

    a.filter()->setText("金");  // as typed: the table narrows with each change
    QCOMPARE(a.shownCount()->text(), QString("显示 3 / 5 笔"));
    QCOMPARE(Column(a, gui::DealTableModel::Value), QStringList({"9.5", "10", "100"}));

    a.table()->selectRow(0);
    a.table()->setFocus();
    QTest::keyClick(a.table(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(
        QApplication::clipboard()->text(),
        QString(
            "标题\t单价\t数值\t单位\t金额（元）\t链接\n甲4 金\t9.5元/件\t9.5\t件\t19.00\t/deal/4.shtml\n"));

    // Enter and a double click open the deal as 查看该定单 would: a path goes to the listing host.
    QTest::keyClick(a.table(), Qt::Key_Return);
    QCOMPARE(demo.opened, std::vector<scrape::Text>{"http://" + demo.listing.host() + "/deal/4.shtml"});
}

// Deals with repeated titles and prices, letters in both cases and prices the analysis cannot
// read, so ties and the sort's direction matter.
analysis::SnapshotPtr TiedDeals() {
    std::mt19937 random(5);
    const char* titles[] = {"Sword 金", "sword", "SWORD 银", "盾 Gold", "gold", "金币 x2", "x", ""};
    const char* prices[] = {"10元/件", "9.5元/件", "1元=50金", "面议", "10元=600金", "2元/个", ""};
    std::vector<fakes::DealValues> deals;
    for (int i = 0; i < 400; ++i) {
        deals.push_back({Gbk(titles[random() % std::size(titles)]), "/deal/" + std::to_string(random() % 50),
                         Gbk(prices[random() % std::size(prices)]), std::to_string(random() % 5)});
    }
    auto s = std::make_shared<analysis::DealSnapshot>();
    s->rows = fakes::RowsOf(deals);
    return s;
}

std::vector<int> ModelRows(const QAbstractProxyModel& proxy) {
    std::vector<int> rows;
    for (int r = 0; r < proxy.rowCount(); ++r)
        rows.push_back(proxy.mapToSource(proxy.index(r, 0)).row());
    return rows;
}

// The table's own proxy against Qt's sorting and filtering proxy on the model's sort role: the
// same rows in the same order for every column, both directions, with and without a filter.
void AnalysisWindowTest::tableOrdersAsAStableSortAndFiltersAsContains() {
    gui::DealTableModel model;
    gui::DealSortProxy ours(model);
    QSortFilterProxyModel qt;
    qt.setSourceModel(&model);
    qt.setSortRole(gui::DealTableModel::kSortRole);
    qt.setFilterKeyColumn(gui::DealTableModel::Title);
    qt.setFilterCaseSensitivity(Qt::CaseInsensitive);
    model.SetSnapshot(TiedDeals());
    for (const QString filter : {"", "sword", "金", "GOLD", "x2", "d 金", "none"}) {
        ours.SetTitleFilter(filter);
        qt.setFilterFixedString(filter);
        for (int column = -1; column < gui::DealTableModel::ColumnCount; ++column) {
            for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                ours.sort(column, order);
                qt.sort(column, order);
                QVERIFY2(
                    ModelRows(ours) == ModelRows(qt),
                    qPrintable(QString("filter '%1' column %2 order %3").arg(filter).arg(column).arg(order)));
            }
        }
    }
    // A new snapshot keeps the filter and the sort.
    ours.SetTitleFilter("gold");
    qt.setFilterFixedString("gold");
    ours.sort(gui::DealTableModel::Value, Qt::DescendingOrder);
    qt.sort(gui::DealTableModel::Value, Qt::DescendingOrder);
    model.SetSnapshot(TiedDeals());
    QVERIFY(ModelRows(ours) == ModelRows(qt));
    QCOMPARE(ours.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("标题"));
}

void AnalysisWindowTest::selectionOutlivesSortAndFilter() {
    gui::DealTableModel model;
    gui::DealSortProxy proxy(model);
    QTableView view;
    view.setModel(&proxy);
    model.SetSnapshot(Fixture({10, 9, 100, 2.5, 9.5}));  // titles 甲0 金, 甲1, 甲2 金, ...
    auto selectedTitles = [&] {
        QStringList titles;
        for (const QModelIndex& index : view.selectionModel()->selectedRows())
            titles << index.data().toString();
        titles.sort();
        return titles;
    };
    view.selectionModel()->select(proxy.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.selectionModel()->select(proxy.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(selectedTitles(), QStringList({"甲1", "甲2 金"}));
    proxy.sort(gui::DealTableModel::Value, Qt::DescendingOrder);
    QCOMPARE(selectedTitles(), QStringList({"甲1", "甲2 金"}));
    proxy.SetTitleFilter("金");  // 甲1 is no longer shown, 甲2 金 still is
    QCOMPARE(proxy.rowCount(), 3);
    QCOMPARE(selectedTitles(), QStringList({"甲2 金"}));
    proxy.SetTitleFilter({});
    QCOMPARE(proxy.rowCount(), 5);
    QCOMPARE(view.model()->index(0, gui::DealTableModel::Value).data().toString(), QString("100"));
}

void AnalysisWindowTest::exportWritesWholeFilesOrNone() {
    Demo demo;
    gui::MainWindow w(demo.Config());
    WaitIdle(w);
    w.controls().Publish(Fixture({1, 2}));
    w.OpenAnalysis();
    gui::AnalysisWindow& a = *w.analysisWindow();
    QVERIFY(a.DefaultExportName().startsWith("星海远征-移动1区-沧浪亭1服-"));
    QVERIFY(a.DefaultExportName().endsWith(".csv"));

    QTemporaryDir dir;
    const QString path = dir.filePath(a.DefaultExportName());
    QCOMPARE(a.ExportCsv(path), QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF标题,单价,数值,单位,金额（元）,链接\r\n"));
    QCOMPARE(bytes.count("\r\n"), 3);
    QVERIFY(a.message()->text().startsWith("已导出 2 笔"));

    // A folder nobody may write to (as root, /proc): the failure is named and no file is left.
    QTemporaryDir locked;
    QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::ExeOwner);
    const QString folder = geteuid() == 0 ? QString("/proc") : locked.path();
    const QStringList before = QDir(folder).entryList(QDir::Files);
    QVERIFY(!a.ExportCsv(folder + "/deals.csv").isEmpty());
    QVERIFY(a.message()->text().startsWith("导出失败："));
    QCOMPARE(QDir(folder).entryList(QDir::Files), before);
    // The reason in Chinese, whatever it is.
    QCOMPARE(a.ExportCsv(dir.filePath("no/such/folder/deals.csv")), QString("文件夹不存在"));
    QCOMPARE(a.message()->text(), QString("导出失败：文件夹不存在"));
    QVERIFY(QDir(dir.path()).mkdir("taken.csv"));
    QCOMPARE(a.ExportCsv(dir.filePath("taken.csv")), QString("这是一个文件夹"));
    QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The dialog starts where the last export went, else in documents when there are some,
    // else at home.
    QSettings().remove("export/folder");
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QCOMPARE(gui::ExportFolder(), QFileInfo(documents).isDir() ? documents : QDir::homePath());
    QSettings().setValue("export/folder", dir.path());
    QCOMPARE(gui::ExportFolder(), dir.path());
    QSettings().setValue("export/folder", dir.filePath("gone"));
    QCOMPARE(gui::ExportFolder(), QFileInfo(documents).isDir() ? documents : QDir::homePath());

    // A full disk (a small tmpfs, filled up): a small export that would sit in a buffer until
    // the end is named a failure too, with the reason, and leaves no file.
    QTemporaryDir small;
    const QByteArray mount =
        "mount -t tmpfs -o size=16k tmpfs " + QFile::encodeName(small.path()) + " 2>/dev/null";
    if (geteuid() != 0 || std::system(mount.constData()) != 0) QSKIP("mounting a tmpfs needs root");
    {
        QFile filler(small.filePath("filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(512, 'x');
        while (filler.write(block) == block.size()) {
        }
    }
    const QString error = a.ExportCsv(small.filePath("deals.csv"));
    const QStringList left = QDir(small.path()).entryList(QDir::Files);
    std::system(("umount " + QFile::encodeName(small.path())).constData());
    QCOMPARE(error, QString("磁盘已满"));
    QCOMPARE(a.message()->text(), QString("导出失败：磁盘已满"));
    QCOMPARE(left, QStringList{"filler"});
}

void AnalysisWindowTest::filterBelongsToItsMarketAndExportsWhatIsShown() {
    Demo demo;
    gui::MainWindow w(demo.Config());
    WaitIdle(w);
    w.controls().Publish(Fixture({1, 2, 3, 4, 5}));
    w.OpenAnalysis();
    gui::AnalysisWindow& a = *w.analysisWindow();
    a.filter()->setText("金");
    QCOMPARE(a.table()->model()->rowCount(), 3);

    QTemporaryDir dir;
    QCOMPARE(a.ExportCsv(dir.filePath("shown.csv")), QString());
    QVERIFY2(a.message()->text().startsWith("已导出 3 / 5 笔（按筛选）"), qPrintable(a.message()->text()));
    QFile file(dir.filePath("shown.csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().count("\r\n"), 4);

    // The same market queried again keeps the filter; another market starts without one.
    w.controls().Publish(Fixture({1, 2, 3, 4, 5}));
    QCOMPARE(a.filter()->text(), QString("金"));
    auto other = std::make_shared<analysis::DealSnapshot>(*Fixture({7, 8}, "银河战记"));
    other->game.key = "other";
    w.controls().Publish(analysis::SnapshotPtr(other));
    QCOMPARE(a.filter()->text(), QString());
    QCOMPARE(a.table()->model()->rowCount(), 2);

    // Pinned, a new query waits; let go, it shows at once.
    a.findChild<QCheckBox*>("固定当前结果")->setChecked(true);
    w.controls().Publish(Fixture({1, 2, 3}));
    QCOMPARE(a.table()->model()->rowCount(), 2);
    a.findChild<QCheckBox*>("固定当前结果")->setChecked(false);
    QCOMPARE(a.table()->model()->rowCount(), 3);
}

void AnalysisWindowTest::labelsSayWhichMedianAndWhichEndIsDear() {
    Demo demo;
    gui::MainWindow w(demo.Config());
    WaitIdle(w);
    auto s = std::make_shared<analysis::DealSnapshot>(*Fixture({1}));
    s->rows = fakes::RowsOf({{"a", "/1", Gbk("1元=50.00金"), "1000000"},
                             {"b", "/2", Gbk("1元=60.00金"), "1558610.5"},
                             {"c", "/3", Gbk("1元=55.00金"), "1000000"}});
    s->total = analysis::WindowTotal(s->rows);
    w.controls().Publish(analysis::SnapshotPtr(s));
    w.OpenAnalysis();
    gui::AnalysisWindow& a = *w.analysisWindow();
    // Every figure of the table that reaches the panel has its value there.
    for (const analysis::FormFigure& figure : analysis::kFormFigures) {
        if ((figure.reach & analysis::kInPanel) != 0)
            QVERIFY(a.value(QString::fromUtf8(figure.caption.data(), figure.caption.size())) != nullptr);
    }
    QVERIFY(a.value("没有这个数") == nullptr);  // a caption not there is null, never a throw
    // Fewer 金 a yuan is dearer: the lowest value is the dearest deal.
    QCOMPARE(a.value("最低单价")->text(), QString("1元=50.00金（最贵）"));
    QCOMPARE(a.value("最高单价")->text(), QString("1元=60.00金（最便宜）"));
    QCOMPARE(a.value("成交额")->text(), QString("3,558,610.5 元"));
    QCOMPARE(a.value("最大成交额")->text(), QString("1,558,610.50 元"));
    bool named = false;
    for (const QAbstractSeries* series : a.histogramChart()->series())
        named = named || series->name().startsWith("剔除异常中位 ");
    QVERIFY(named);
}

void AnalysisWindowTest::histogramOfAFixture() {
    Demo demo;
    gui::MainWindow w(demo.Config());
    WaitIdle(w);
    // Twenty prices 1 … 20 and one far off: twenty bins of one deal each, the outlier left out.
    w.controls().Publish(
        Fixture({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 500}));
    w.OpenAnalysis();
    gui::AnalysisWindow& a = *w.analysisWindow();
    QCOMPARE(a.histogram().counts, std::vector<size_t>(20, 1));
    QCOMPARE(a.histogram().low, 1.0);
    QCOMPARE(a.histogram().high, 20.0);
    QCOMPARE(a.histogramChart()->series().size(), 2);  // the bars and the median
    QCOMPARE(a.value("异常单价")->text(), QString("1 笔"));
    QCOMPARE(a.value("剔除异常中位")->text(), QString("10.50元/件"));
    QCOMPARE(a.value("中位单价")->text(), QString("11.00元/件"));
    // One deal a bin: the count axis is 0 … 1 in one whole step, so a bar meets its grid line.
    auto* counts = qobject_cast<QCategoryAxis*>(a.histogramChart()->axes(Qt::Vertical).first());
    QCOMPARE(counts->max(), 1.0);
    QCOMPARE(counts->categoriesLabels(), QStringList({"0", "1"}));
    // Prices on round steps that cover the bars, not on the bars' own edges.
    auto* steps = qobject_cast<QCategoryAxis*>(a.histogramChart()->axes(Qt::Horizontal).first());
    QCOMPARE(steps->categoriesLabels(), QStringList({"0", "5", "10", "15", "20"}));

    // No recognised price: nothing of the last picture stays.
    auto s = std::make_shared<analysis::DealSnapshot>(*Fixture({1}));
    s->rows = fakes::RowsOf({{"a", "/1", Gbk("面议"), "1"}});
    w.controls().Publish(analysis::SnapshotPtr(s));
    QCOMPARE(a.histogramChart()->title(), QString("没有可识别的单价"));
    auto* prices = qobject_cast<QValueAxis*>(a.histogramChart()->axes(Qt::Horizontal).first());
    QCOMPARE(prices->titleText(), QString());
    for (QAbstractSeries* series : a.histogramChart()->series()) {
        const auto* area = qobject_cast<QAreaSeries*>(series);
        const QXYSeries* line =
            area != nullptr ? static_cast<QXYSeries*>(area->upperSeries()) : qobject_cast<QXYSeries*>(series);
        QVERIFY(line != nullptr);
        QCOMPARE(line->count(), 0);
    }
}

void AnalysisWindowTest::comparisonAcrossTheDemoArea() {
    Demo demo;
    gui::MainWindow w(demo.Config());
    w.show();
    WaitIdle(w);
    for (const ListBox box : {ListBox::游戏名, ListBox::区}) {
        w.listBox(box)->setCurrentIndex(w.listBox(box)->model()->index(0, 0));
        WaitIdle(w);
    }
    w.listBox(ListBox::类别)->setCurrentIndex(w.listBox(ListBox::类别)->model()->index(0, 0));
    w.OpenAnalysis();
    gui::ComparisonTab* tab = w.analysisWindow()->comparisonTab();
    w.analysisWindow()->tabs()->setCurrentWidget(tab);
    tab->startButton()->click();
    QVERIFY(QTest::qWaitFor([&] { return w.latestComparison() && !w.latestComparison()->running; }, 60000));
    WaitIdle(w);
    const int servers = w.controls().ListBoxCount(ListBox::服);
    QCOMPARE(tab->table()->model()->rowCount(), servers);
    QCOMPARE(tab->table()->model()->index(demo::DemoSite::kFailingServer, 8).data().toString(),
             QString("失败：HTTP 状态 500"));
    // The finished table says what it compared.
    QCOMPARE(
        tab->line()->text(),
        QString("星海远征 · 移动1区 · 游戏币：比价未完成：已比较 %1 / %2 个服务器，其余失败（HTTP 状态 500）")
            .arg(servers - 1)
            .arg(servers));
    QCOMPARE(tab->boxes().size(), static_cast<size_t>(servers - 1));
    // The failing server is named under the plot it is missing from.
    QVERIFY2(tab->boxNote()->text().startsWith("未画出：") &&
                 tab->boxNote()->text().contains("失败：HTTP 状态 500"),
             qPrintable(tab->boxNote()->text()));
    QVERIFY(tab->table()->model()->index(0, 3).data().toString().contains(','));  // 2,558,610.00
    // 游戏币 is priced in units per yuan: the cheap server gives the most, the dear one the least.
    double most = 0;
    double least = 1e9;
    for (const analysis::Box& box : tab->boxes()) {
        most = std::max(most, box.median);
        least = std::min(least, box.median);
    }
    QCOMPARE(tab->boxes()[demo::DemoSite::kCheapServer].median, most);
    QCOMPARE(tab->boxes()[demo::DemoSite::kDearServer].median, least);

    // A double click on a row queries that server in the main window.
    auto* table = tab->table();
    QVERIFY(QTest::qWaitForWindowExposed(w.analysisWindow()));
    const QModelIndex cheap = table->model()->index(demo::DemoSite::kCheapServer, 0);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cheap).center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cheap).center());
    QCOMPARE(w.controls().ListBoxCurrent(ListBox::服), demo::DemoSite::kCheapServer);
    QCOMPARE(w.controls().ListBoxCurrent(ListBox::服1), demo::DemoSite::kCheapServer);
    WaitIdle(w);
    QVERIFY(w.latestDeals());
    QCOMPARE(w.latestDeals()->server.key,
             w.controls().ListBoxItemText(ListBox::服1, demo::DemoSite::kCheapServer));

    // Another area in the main window: a double click says why it queries nothing.
    w.controls().ListBoxSetCurrent(ListBox::区1, 1);
    const size_t queries = demo.listing.requests().size();
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cheap).center());
    QCOMPARE(tab->line()->text(), QString("主窗口已选择了别的游戏或区，无法查询该服务器；请重新比价"));
    WaitIdle(w);
    QCOMPARE(demo.listing.requests().size(), queries);
    w.controls().ListBoxSetCurrent(ListBox::区1, 0);

    // Stopped at once, the rows it never reached say so rather than waiting for ever.
    tab->startButton()->click();
    QVERIFY(QTest::qWaitFor([&] { return w.latestComparison() && w.latestComparison()->running; }, 10000));
    tab->findChild<QPushButton*>("停止比价")->click();
    WaitIdle(w);
    int stopped = 0;
    for (int row = 0; row < tab->table()->model()->rowCount(); ++row)
        stopped += tab->table()->model()->index(row, 8).data().toString() == "已停止" ? 1 : 0;
    const int waiting = static_cast<int>(w.latestComparison()->rows.size() - w.latestComparison()->finished);
    QCOMPARE(stopped, waiting);
}

void AnalysisWindowTest::watchRefreshesOnItsOwn() {
    std::atomic<int> fetches{0};
    std::atomic<bool> fail{false};
    std::atomic<bool> hold{false};
    // The watched market's page (its keys are the fixture's), through the runner as every run.
    demo::LoopbackServer site([&](const demo::HttpRequestSeen& r, demo::Connection& c) {
        if (r.target.find("&gs=s&") == std::string::npos)
            return void(c.Write(demo::LoopbackServer::Response("")));
        ++fetches;
        while (hold)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (fail) return void(c.Write(demo::LoopbackServer::Response("busy", 500)));
        // The deal page the fixture came from, its prices 1.8 % dearer.
        std::string page = Gbk("<li>成交时间</li>");
        const char* separator = "";
        for (const double p : {10.0, 20.36, 30.0}) {
            page += separator + Gbk("<a href=\"/d\" target=\"_blank\">t</a></li><span class=\"orange\">" +
                                    std::to_string(p) + "元/件</span></li><li class=\"orange\">1元</li>");
            separator = " </div><div class=\"listmain\">";
        }
        c.Write(demo::LoopbackServer::Response(page + "<div class=\"pagebox beta\">"));
    });
    gui::WindowConfig config;
    config.site = {site.host(), site.host()};
    gui::MainWindow w(config);
    WaitIdle(w);
    w.controls().Publish(Fixture({10, 20, 30}));
    w.OpenAnalysis();
    gui::AnalysisWindow& a = *w.analysisWindow();
    gui::WatchTab* watch = a.watchTab();
    auto now = analysis::WatchClock::now();
    watch->SetClock([&now] { return now; });
    watch->Choose(1);     // 每 1 分钟
    QVERIFY(a.pinned());  // watching holds the selection shown
    watch->Tick();
    QCOMPARE(fetches.load(), 0);  // not yet due

    QVERIFY(watch->findChild<QLabel*>("盯盘对象")->text().endsWith("（已固定当前结果）"));
    hold = true;
    now += std::chrono::minutes(1);
    watch->Tick();
    QCOMPARE(watch->change()->text(), QString("正在刷新…"));  // a refresh on its way shows
    now += std::chrono::minutes(1);
    watch->Tick();  // the first still runs: skipped
    hold = false;
    QVERIFY(QTest::qWaitFor([&] { return watch->history()->points().size() == 2; }));
    QCOMPARE(fetches.load(), 1);
    QCOMPARE(watch->change()->text(), QString("中位单价 较上次 +1.8%"));
    QCOMPARE(a.value("中位单价")->text(), QString("20.36元/件"));  // the refreshed deals are shown

    fail = true;
    now += std::chrono::minutes(1);
    watch->Tick();
    QVERIFY(QTest::qWaitFor([&] { return watch->history()->points().size() == 3; }));
    QVERIFY(watch->history()->points().back().failed);  // a gap, not a zero
    QVERIFY(watch->change()->text().startsWith("本次刷新失败"));

    // Labels at whole minutes, none twice; the history as CSV, a failed refresh without figures.
    QCategoryAxis* axis = watch->timeAxis();
    QCOMPARE(qint64(axis->min()) % 60000, qint64{0});
    const QStringList labels = axis->categoriesLabels();
    QVERIFY(labels.size() >= 2);
    QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
    QTemporaryDir dir;
    QCOMPARE(watch->ExportCsv(dir.filePath("watch.csv")), QString());
    QFile csv(dir.filePath("watch.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    QVERIFY(lines[0].startsWith("\xEF\xBB\xBF时间,中位单价,25%分位,75%分位,成交笔数,成交额（元）,状态"));
    QVERIFY2(lines[2].contains(",20.36,"), lines[2].constData());
    QVERIFY2(lines[3].endsWith(",,,,,,失败\r"), lines[3].constData());

    // Another query in the main window neither moves the pinned window nor the watch.
    w.controls().Publish(Fixture({1, 2}, "别的游戏"));
    QCOMPARE(a.snapshot()->rows.size(), size_t{3});
    watch->Choose(0);
    now += std::chrono::minutes(5);
    watch->Tick();
    QTest::qWait(50);
    QCOMPARE(fetches.load(), 2);
}

QTEST_MAIN(AnalysisWindowTest)
#include "analysis_window_test.moc"
