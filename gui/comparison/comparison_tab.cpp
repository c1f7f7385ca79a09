/*
 * Shows one comparison's server rows as a table of the server's own columns, then figures read in
 * the comparison's common price form, then a state column, with each cell giving both display text
 * and a sort value under kSortRole. ComparisonTab puts the model behind a QSortFilterProxyModel
 * that sorts on that role. Each Show call passes the newest comparison to the model, updates the
 * status line and progress bar, and redraws the box plot of each server's unit prices in the
 * common form. The buttons forward start and stop to the hooks, a double click hands the clicked
 * row's server to queryServer, and export writes the comparison as CSV.
 */
#include "gui/comparison/comparison_tab.h"

#include <QBarCategoryAxis>
#include <QBoxPlotSeries>
#include <QBoxSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "analysis/exports.h"
#include "gui/shared/csv_file.h"
#include "gui/shared/display.h"
#include "gui/shared/nice_axis.h"

namespace tavro::gui {
namespace {

using analysis::ServerRow;

// The most gaps NiceValueTicks may put between ticks on the box plot's price axis.
constexpr int kMostPriceGaps = 6;

// The server's own columns, then the figures of the table of figures that reach the
// comparison, then the state.
enum Column { Server, SiteCount, Deals, Turnover };
// data() indexes kComparisonFigures by subtracting kFirstComparisonFigureColumn from the column,
// so the figure columns must start right after Turnover.
static_assert(Turnover + 1 == analysis::kFirstComparisonFigureColumn);
// The state column and the column count come from the analysis side, so headerData's names and
// data's columns share one layout.
constexpr int kState = static_cast<int>(analysis::kComparisonStateColumn);
constexpr int kColumnCount = static_cast<int>(analysis::kComparisonColumnCount);

}  // namespace

void ComparisonModel::SetComparison(analysis::ComparisonPtr comparison) {
    // The same row count and start time are taken as the same run with rows filled in. A null
    // comparison on either side always takes the reset path, because the first two tests
    // short-circuit.
    const bool sameRows = comparison_ && comparison && comparison_->rows.size() == comparison->rows.size() &&
                          comparison_->startedAt == comparison->startedAt;
    if (sameRows) {
        // A row finished: the rows stand where they were, so a sorted view keeps its order.
        comparison_ = std::move(comparison);
        // The common form is worked out again because a newly finished row can change it.
        form_ = analysis::CommonForm(*comparison_);
        // Signalling a change to every cell, rather than resetting, lets the proxy keep its sort,
        // and the table its selection.
        emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
        return;
    }
    // A new run, or none: the stop flag belonged to the previous run, so it is cleared.
    beginResetModel();
    comparison_ = std::move(comparison);
    form_ = comparison_ ? analysis::CommonForm(*comparison_) : std::nullopt;
    stopped_ = false;
    endResetModel();
}

void ComparisonModel::SetStopped(bool stopped) {
    stopped_ = stopped;
    // Only the state text depends on stopped_, so only that column is signalled. The guard skips
    // an empty table, where rowCount() - 1 would give an invalid index.
    if (rowCount() > 0) emit dataChanged(index(0, kState), index(rowCount() - 1, kState));
}

int ComparisonModel::rowCount(const QModelIndex& parent) const {
    // The table is flat, so a valid parent has no children. With no comparison there are no rows.
    return parent.isValid() || !comparison_ ? 0 : static_cast<int>(comparison_->rows.size());
}

int ComparisonModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ComparisonModel::data(const QModelIndex& index, int role) const {
    // This also covers a null comparison, because rowCount() is then 0.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role != Qt::DisplayRole && role != kSortRole) return {};
    const ServerRow& row = comparison_->rows[static_cast<size_t>(index.row())];
    const bool compared = row.state == ServerRow::State::Compared;
    // A row without deals in the comparison's form shows its own, marked in its state.
    const analysis::FormStatistics* form = compared ? analysis::ShownForm(row, form_) : nullptr;
    // Without a form, a price sorts as +infinity, so those rows go after every price in ascending
    // order, and it shows as nothing. With a form, the price is written in that form's terms and
    // unit.
    auto price = [&](double value) -> QVariant {
        if (form == nullptr)
            return role == kSortRole ? QVariant(std::numeric_limits<double>::infinity()) : QVariant();
        if (role == kSortRole) return value;
        return Display(analysis::FormatPrice(form->form, value, form->unit));
    };
    switch (index.column()) {
        case Server:
            return Display(row.server.name);
        case SiteCount:
            // The site count sorts as a number but is shown grouped only when its text is all
            // digits.
            if (role == kSortRole) return scrape::ToNumber(row.siteCount);
            return GroupedIfDigits(Display(row.siteCount));
        case Deals:
            // Deals and turnover exist only for compared rows. For other rows both roles are
            // empty.
            if (!compared) return {};
            return role == kSortRole ? QVariant(static_cast<qulonglong>(row.deals))
                                     : QVariant(GroupThousands(QString::number(row.deals)));
        case Turnover:
            if (!compared) return {};
            return role == kSortRole ? QVariant(row.turnover)
                                     : QVariant(GroupThousands(QString::number(row.turnover, 'f', 2)));
        default:
            break;
    }
    // The state column lies past the figure columns, so it is handled before the figure table is
    // indexed. The stop flag lets rows the run never reached say so.
    if (index.column() == kState) return Utf8(analysis::ServerState(row, form_, stopped_));
    // For example, column kFirstComparisonFigureColumn + 2 reads the third entry of
    // kComparisonFigures.
    const analysis::FormFigure& figure =
        *analysis::kComparisonFigures[static_cast<size_t>(index.column()) -
                                      analysis::kFirstComparisonFigureColumn];
    // Count figures sort as a double and show as a whole number with grouped thousands.
    if (figure.kind == analysis::FigureKind::Count) {
        if (!form) return {};
        const double count = figure.read(*form);
        return role == kSortRole ? QVariant(count) : QVariant(GroupThousands(QString::number(count, 'f', 0)));
    }
    // The 0 used when there is no form is never shown, because price() checks the form first.
    return price(form ? figure.read(*form) : 0);
}

QVariant ComparisonModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display headers come from the analysis names. Everything else gets Qt's
    // default.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return Utf8(analysis::ComparisonColumn(static_cast<size_t>(section)));
}

ComparisonTab::ComparisonTab(Hooks hooks, QWidget* parent) : QWidget(parent), hooks_(std::move(hooks)) {
    setObjectName("全服比价");
    proxy_.setSourceModel(&model_);
    // Sorting on kSortRole makes numbers sort as numbers and sends the +infinity of unpriced rows
    // to the end.
    proxy_.setSortRole(ComparisonModel::kSortRole);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    start_ = new QPushButton("开始比价", this);
    start_->setObjectName("开始比价");
    stop_ = new QPushButton("停止", this);
    stop_->setObjectName("停止比价");
    stop_->setEnabled(false);
    export_ = new QPushButton("导出 CSV…", this);
    export_->setObjectName("导出比价 CSV");
    progress_ = new QProgressBar(this);
    progress_->setObjectName("比价进度");
    progress_->setTextVisible(true);
    bar->addWidget(start_);
    bar->addWidget(stop_);
    bar->addWidget(progress_, 1);
    bar->addWidget(export_);
    layout->addLayout(bar);
    line_ = new QLabel("比较当前所选游戏、区和类别在该区每个服务器上的行情。", this);
    line_->setObjectName("比价状态");
    line_->setTextFormat(Qt::PlainText);
    layout->addWidget(line_);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    table_ = new QTableView(splitter);
    table_->setObjectName("全服比价表");
    table_->setAccessibleName("全服比价表");
    table_->setModel(&proxy_);
    table_->setSortingEnabled(true);
    // Column -1 starts the table unsorted, in the comparison's own row order, until a header is
    // clicked.
    table_->sortByColumn(-1, Qt::AscendingOrder);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setToolTip("双击一行：在主窗口选中该服务器并查询");
    auto* plotArea = new QWidget(splitter);
    auto* plotLayout = new QVBoxLayout(plotArea);
    plotLayout->setContentsMargins(0, 0, 0, 0);
    chart_ = new QChartView(new QChart, plotArea);
    boxNote_ = new QLabel(plotArea);
    boxNote_->setObjectName("箱线图说明");
    boxNote_->setTextFormat(Qt::PlainText);
    boxNote_->setWordWrap(true);
    plotLayout->addWidget(chart_, 1);
    plotLayout->addWidget(boxNote_);
    chart_->setObjectName("各服单价箱线图");
    chart_->setRenderHint(QPainter::Antialiasing);
    QChart* chart = chart_->chart();
    chart->legend()->hide();
    chart->setTitle("各服务器单价（不含异常单价）");
    // The series and axes are made once here and DrawBoxPlot only refills them. Each is added to
    // the chart before attachAxis, which needs both on the chart.
    boxPlot_ = new QBoxPlotSeries;
    servers_ = new QBarCategoryAxis;
    prices_ = NewLabelledAxis();
    chart->addSeries(boxPlot_);
    chart->addAxis(servers_, Qt::AlignBottom);
    chart->addAxis(prices_, Qt::AlignLeft);
    boxPlot_->attachAxis(servers_);
    boxPlot_->attachAxis(prices_);
    // The plot gets the larger share: a 2:3 stretch and a starting split of 280 to 420 pixels.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    splitter->setSizes({280, 420});
    layout->addWidget(splitter, 1);

    // Each hook may be empty and is checked before it is called.
    connect(start_, &QPushButton::clicked, this, [this] {
        if (hooks_.start) hooks_.start();
    });
    // The button is disabled at once. Only a run still going marks its unreached rows stopped and
    // reports how far it got, for example 3 of 12 servers.
    connect(stop_, &QPushButton::clicked, this, [this] {
        if (hooks_.stop) hooks_.stop();
        stop_->setEnabled(false);
        if (model_.comparison() && model_.comparison()->running) {
            model_.SetStopped(true);
            line_->setText(QString("比价已停止：已比较 %1 / %2 个服务器")
                               .arg(model_.comparison()->finished)
                               .arg(model_.comparison()->rows.size()));
        }
    });
    // The clicked index belongs to the sorted proxy, so it is mapped back to find the comparison
    // row. A non-empty reply explains why the server could not be queried.
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        const auto& c = model_.comparison();
        if (!index.isValid() || !c || !hooks_.queryServer) return;
        const QString why =
            hooks_.queryServer(*c, c->rows[static_cast<size_t>(proxy_.mapToSource(index).row())].server.key);
        if (!why.isEmpty()) line_->setText(why);
    });
    // The suggested file name joins game, area, category, a label and the current time. An empty
    // path changes nothing.
    connect(export_, &QPushButton::clicked, this, [this] {
        const auto& c = model_.comparison();
        if (!c) return;
        const QString path = AskExportPath(
            this, ExportFileName({Display(c->game.name), Display(c->area.name), Display(c->category.name),
                                  "全服比价", QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss")}));
        if (!path.isEmpty()) ExportCsv(path);
    });
}

// A null comparison is ignored, and the last one stays shown.
void ComparisonTab::Show(analysis::ComparisonPtr comparison) {
    if (!comparison) return;
    model_.SetComparison(comparison);
    // The finished table says what it compared; a running one, what it is fetching.
    // A part without a name (no category chosen) is left out rather than shown as a blank.
    QStringList parts;
    for (const analysis::Named* named : {&comparison->game, &comparison->area, &comparison->category}) {
        if (!named->name.empty()) parts << Display(named->name);
    }
    // When finished, with every part named, the line reads "game · area · category：progress". With
    // no names it shows the progress alone.
    line_->setText(comparison->running
                       ? Display(comparison->progress)
                       : parts.join(" · ") + (parts.isEmpty() ? "" : "：") + Display(comparison->progress));
    // The floor of 1 keeps an empty comparison from giving a 0..0 range, which QProgressBar draws
    // as a busy indicator.
    progress_->setRange(0, static_cast<int>(std::max<size_t>(comparison->rows.size(), 1)));
    progress_->setValue(static_cast<int>(comparison->finished));
    stop_->setEnabled(comparison->running);
    DrawBoxPlot();
}

// Returns the error text, or an empty string on success. With no comparison it returns a message
// and leaves the status line alone.
QString ComparisonTab::ExportCsv(const QString& path) {
    const auto& c = model_.comparison();
    if (!c) return "没有可导出的比价";
    // The stop flag is passed so the CSV's state matches what the table shows.
    const QString error = WriteCsvFile(path, analysis::ComparisonCsv(*c, model_.stopped()));
    line_->setText(error.isEmpty() ? QString("已导出到 %1").arg(path) : QString("导出失败：%1").arg(error));
    return error;
}

void ComparisonTab::DrawBoxPlot() {
    // The series and axes stay; only their contents change, as a row arrives every moment
    // and the chart must never paint a series it is replacing.
    boxPlot_->clear();
    // boxes_ is emptied along with the series, so boxes() always matches what is drawn.
    boxes_.clear();
    const auto& c = model_.comparison();
    const std::optional<analysis::FormKey> key = c ? analysis::CommonForm(*c) : std::nullopt;
    // Without a common form there is nothing to plot, so the server names and the note are cleared
    // as well.
    if (!key) {
        servers_->clear();
        boxNote_->clear();
        return;
    }
    boxes_ = analysis::BoxesOf(*c, *key);
    // A server the plot cannot show is named under it, with the reason: failed, or priced in
    // another form (its figures are in the table, in its own terms).
    QStringList leftOut;
    for (const ServerRow& row : c->rows) {
        if (row.state == ServerRow::State::Failed) {
            leftOut << QString("%1（失败：%2）").arg(Display(row.server.name), Display(row.failure));
        } else if (row.state == ServerRow::State::Compared && analysis::FormOf(row, *key) == nullptr) {
            leftOut << QString("%1（计价方式不同）").arg(Display(row.server.name));
        }
    }
    boxNote_->setText(leftOut.isEmpty() ? QString() : "未画出：" + leftOut.join("；"));
    // The bounds start at +infinity and -infinity so that the first box sets both. With no boxes,
    // low stays infinite and the price ticks are left as they were.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    QStringList names;
    for (const analysis::Box& box : boxes_) {
        boxPlot_->append(new QBoxSet(box.low, box.p25, box.median, box.p75, box.high, Display(box.server)));
        names << Display(box.server);
        low = std::min(low, box.low);
        high = std::max(high, box.high);
    }
    servers_->setCategories(names);
    // Per-unit prices read as yuan per unit. The other form reads as units per yuan.
    const QString unit = key->form == analysis::PriceForm::PerUnit ? QString("元/%1").arg(Display(key->unit))
                                                                   : QString("%1/元").arg(Display(key->unit));
    prices_->setTitleText(QString("单价（%1）").arg(unit));
    if (std::isfinite(low)) ShowValueTicks(prices_, analysis::NiceValueTicks(low, high, kMostPriceGaps));
}

}  // namespace tavro::gui
