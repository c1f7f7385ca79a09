// Every model and proxy of the window under Qt's own model tester, fatal on the first broken
// rule, through the resets, inserts, sorts and filters the window puts them through.

#include <QAbstractItemModelTester>
#include <QSortFilterProxyModel>
#include <QTest>

#ifndef Q_MOC_RUN
#include "gui/analysis/deal_table_model.h"
#include "gui/comparison/comparison_tab.h"
#include "gui/main_window/list_models.h"
#include "scrape/gbk.h"
#include "tests/fakes/deal_rows.h"
#endif

using namespace tavro;
using scrape::Gbk;

namespace {

// Builds a snapshot of `count` deal rows whose prices and amounts cycle through every case the
// table must show: rows 0, 5, 10… get the first price text, other odd rows a per-unit price
// "i元/件", other even rows an exchange price "1元=(50+i)金", and rows 0, 7, 14… have no amount, the
// rest 3·i. For example, row 3 gives "3元/件" with amount "9", and row 4 gives "1元=54金" with amount
// "12".
analysis::SnapshotPtr Deals(int count) {
    std::vector<fakes::DealValues> values;
    for (int i = 0; i < count; ++i) {
        // Prices of both forms, one not read, amounts some of which are not read either.
        const std::string price = i % 5 == 0 ? Gbk("面议")
                                  : i % 2    ? std::to_string(i) + Gbk("元/件")
                                             : Gbk("1元=") + std::to_string(50 + i) + Gbk("金");
        values.push_back({Gbk("金币 第") + std::to_string(i), "http://d/" + std::to_string(i), price,
                          i % 7 == 0 ? std::string() : std::to_string(i * 3)});
    }
    auto s = std::make_shared<analysis::DealSnapshot>();
    s->rows = fakes::RowsOf(values);
    return s;
}

// Rows cycle Failed, Compared, Waiting by i % 3, so 9 rows give three of each. Only Compared rows
// carry statistics: one PerUnit form whose count and figures all equal i. The server count is set
// to `count` and the running flag is passed through as given.
analysis::ComparisonPtr Servers(int count, bool running) {
    auto c = std::make_shared<analysis::Comparison>();
    for (int i = 0; i < count; ++i) {
        analysis::ServerRow row;
        row.server = {Gbk("服") + std::to_string(i), std::to_string(i)};
        row.state = i % 3 == 0   ? analysis::ServerRow::State::Failed
                    : i % 3 == 1 ? analysis::ServerRow::State::Compared
                                 : analysis::ServerRow::State::Waiting;
        if (row.state == analysis::ServerRow::State::Compared) {
            analysis::FormStatistics f;
            f.form = analysis::PriceForm::PerUnit;
            f.unit = Gbk("件");
            f.count = static_cast<size_t>(i);
            f.min = f.median = f.max = f.pooled = i;
            row.forms.push_back(f);
            row.deals = static_cast<size_t>(i);
            row.siteCount = std::to_string(i);
        }
        c->rows.push_back(std::move(row));
    }
    c->servers = static_cast<size_t>(count);
    c->running = running;
    return c;
}

}  // namespace

class ModelTest : public QObject {
    Q_OBJECT

  private slots:
    // The testers are attached before any data arrives, so every later reset, sort and filter is
    // checked; in Fatal mode the first broken model rule ends the test.
    void dealTableAndItsProxy() {
        gui::DealTableModel deals;
        gui::DealSortProxy proxy(deals);
        QAbstractItemModelTester checkDeals(&deals, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QAbstractItemModelTester checkProxy(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
        deals.SetSnapshot(Deals(40));
        // Sorting every column both ways makes the proxy compare each column's sort data across
        // all 40 rows, unread prices and missing amounts among them.
        for (int column = 0; column < deals.columnCount(); ++column) {
            proxy.sort(column, Qt::AscendingOrder);
            proxy.sort(column, Qt::DescendingOrder);
        }
        // A filter that keeps some rows, then one that keeps none, then an empty filter that
        // brings every row back.
        proxy.SetTitleFilter("第 1");
        proxy.SetTitleFilter("没有这样的标题");
        proxy.SetTitleFilter({});
        // Replacing the snapshot with a smaller one, unsorting with column -1, a null snapshot and
        // an empty one must all leave the proxy consistent, ending with no rows.
        deals.SetSnapshot(Deals(3));
        proxy.sort(-1);
        deals.SetSnapshot(nullptr);
        deals.SetSnapshot(Deals(0));
        QCOMPARE(proxy.rowCount(), 0);
    }

    void comparisonThroughItsRunAndSorted() {
        gui::ComparisonModel servers;
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&servers);
        // The proxy sorts by the model's own sort role, not by the shown text.
        proxy.setSortRole(gui::ComparisonModel::kSortRole);
        QAbstractItemModelTester checkServers(&servers,
                                              QAbstractItemModelTester::FailureReportingMode::Fatal);
        QAbstractItemModelTester checkProxy(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Comparisons of 0, 3, 6 and 9 servers arrive one after another while the run is marked as
        // running, so the row count only grows.
        for (int finished = 0; finished <= 9; finished += 3)
            servers.SetComparison(Servers(finished, true));
        servers.SetStopped(true);
        // Odd columns are sorted descending and even columns ascending, so both directions are
        // exercised across the columns.
        for (int column = 0; column < servers.columnCount(); ++column)
            proxy.sort(column, column % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
        // A finished comparison and then a null one; the proxy must end with no rows.
        servers.SetComparison(Servers(9, false));
        servers.SetComparison(nullptr);
        QCOMPARE(proxy.rowCount(), 0);
    }

    void theMainWindowsLists() {
        // Appends both a braced list and a span with a null second argument, then clears and
        // appends again, all under the tester.
        gui::TextListModel list(false);
        QAbstractItemModelTester checkList(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
        list.Append({Gbk("甲"), Gbk("乙")});
        const std::string_view more[] = {"a", "b", "c"};
        list.Append(more, nullptr);
        list.Clear();
        list.Append({Gbk("丙")});

        // Rows of different lengths and an insert position far past the current end all go through
        // the tester before the model is cleared.
        gui::RowsModel rows({"游戏名", "交易额"});
        QAbstractItemModelTester checkRows(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
        rows.Insert(0, {Gbk("一"), Gbk("二")});
        rows.Insert(1, {Gbk("三")});
        rows.Insert(99, {Gbk("末")});
        rows.SetCell(0, 1, "42");
        rows.Clear();
        QCOMPARE(rows.rowCount(), 0);
    }
};

QTEST_MAIN(ModelTest)
#include "model_test.moc"
