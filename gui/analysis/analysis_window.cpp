/*
 * Runs the market-analysis window, with tabs for the current market, a cross-server comparison,
 * the hot ranking, a watch and history. Publications enter through Take. Deal snapshots go to
 * Follow, which offers them to history and, unless pinned, has Show load them into the table
 * model, statistics panel, form chooser and histogram. The chosen price form (form_) indexes
 * statistics_.forms and drives both ShowStatistics and DrawHistogram. The table reads model_
 * through proxy_, which filters by title and sorts, so opening, copying and exporting map proxy
 * rows back to source rows. latest_ keeps the newest query even while pinned, so unpinning can
 * bring it up.
 */
#include "gui/analysis/analysis_window.h"

#include <QApplication>
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineSeries>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <cmath>

#include "analysis/exports.h"
#include "deals/deals.h"
#include "gui/shared/csv_file.h"
#include "gui/shared/display.h"
#include "gui/shared/keyboard.h"
#include "gui/shared/nice_axis.h"

namespace tavro::gui {
namespace {

using analysis::FormStatistics;
using analysis::PriceForm;

// Starting size; the constructor shrinks it to fit the screen's room for windows.
constexpr QSize kInitialSize{1040, 760};
// What a window manager's frame and title take around a window.
constexpr QSize kFrameRoom{16, 40};
// The data-time label is rewritten every 15 s, so its "minutes ago" keeps counting without new
// data.
constexpr int kClockMs = 15000;
constexpr int kStatisticsWidth = 310;  // room for "1元=71.41金（最便宜）"
constexpr int kSecondsPerMinute = 60;

using analysis::DealFigure;
using analysis::FigureKind;
using analysis::kFormFigures;

QString Price(const FormStatistics& form, double value) {
    return Display(analysis::FormatPrice(form.form, value, form.unit));
}

// The chooser's label, e.g. a per-unit form in 金 with 12 deals reads "元/金（12 笔）", and a
// units-per-yuan form reads "1元=x金（12 笔）".
QString FormLabel(const FormStatistics& form) {
    const QString unit = Display(form.unit);
    const QString shape =
        form.form == PriceForm::PerUnit ? QString("元/%1").arg(unit) : QString("1元=x%1").arg(unit);
    return QString("%1（%2 笔）").arg(shape).arg(form.count);
}

constexpr int kChartMinimumHeight = 240;
constexpr int kMostPriceGaps = 6;
constexpr double kWholeCounts = 1;

// Two decimals with thousands grouped and 元 appended.
QString Yuan(double value) {
    return GroupThousands(QString::number(value, 'f', 2)) + " 元";
}

}  // namespace

AnalysisWindow::AnalysisWindow(AnalysisSetup setup, QWidget* parent)
    : QWidget(parent, Qt::Window), setup_(std::move(setup)) {
    setObjectName("行情分析");
    setWindowTitle("行情分析");
    // Within the screen's room for windows (a 1024×768 screen included), never past it.
    const QRect room = QGuiApplication::primaryScreen() != nullptr
                           ? QGuiApplication::primaryScreen()->availableGeometry()
                           : QRect(QPoint(0, 0), kInitialSize);
    // boundedTo takes the smaller of each dimension; e.g. an available area of 1024×768 less 16×40
    // leaves 1008×728, so the window opens at 1008×728.
    resize(kInitialSize.boundedTo(room.size() - kFrameRoom));

    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("行情分析页");
    // The market tab is built first because it creates pin_, which the watch connection below
    // checks.
    tabs_->addTab(BuildMarketTab(), "行情");
    comparison_ = new ComparisonTab(setup_.comparison, tabs_);
    tabs_->addTab(comparison_, "全服比价");
    ranking_ = new RankingTab(tabs_);
    tabs_->addTab(ranking_, "热门排行");
    watch_ = new WatchTab(setup_.watch, tabs_);
    tabs_->addTab(watch_, "盯盘");
    // Watching a market is watching the selection shown here: the window holds on to it.
    connect(watch_->intervals(), &QComboBox::currentIndexChanged, this, [this](int choice) {
        // Any interval past the first choice pins the result, so later queries stop replacing the
        // market being watched.
        if (choice > 0) pin_->setChecked(true);
    });
    // Deals the watch refreshes are shown directly, without passing through Follow, latest_ or the
    // pin check.
    connect(watch_, &WatchTab::refreshedDeals, this, [this](analysis::SnapshotPtr s) { Show(std::move(s)); });
    // History asks for the current snapshot lazily, reading model_ whenever it calls.
    setup_.history.current = [this] { return model_.snapshot(); };
    history_ = new HistoryTab(setup_.history, tabs_);
    tabs_->addTab(history_, "历史");
    layout->addWidget(tabs_);

    clock_.setInterval(kClockMs);
    connect(&clock_, &QTimer::timeout, this, &AnalysisWindow::UpdateDataTime);
    clock_.start();
}

QWidget* AnalysisWindow::BuildMarketTab() {
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);

    auto* bar = new QHBoxLayout;
    dataTime_ = new QLabel(tab);
    dataTime_->setObjectName("数据时间");
    dataTime_->setTextFormat(Qt::PlainText);
    forms_ = new QComboBox(tab);
    forms_->setObjectName("单价形式");
    forms_->setAccessibleName("单价形式");
    forms_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    pin_ = new QCheckBox("固定当前结果", tab);
    pin_->setObjectName("固定当前结果");
    pin_->setToolTip("勾选后，新的查询不再替换这里的结果");
    export_ = new QPushButton("导出 CSV…", tab);
    export_->setObjectName("导出 CSV");
    bar->addWidget(dataTime_);
    bar->addSpacing(16);
    bar->addWidget(new QLabel("单价形式", tab));
    bar->addWidget(forms_);
    bar->addStretch(1);
    bar->addWidget(pin_);
    connect(pin_, &QCheckBox::toggled, this, [this](bool pinnedNow) {
        // Unpinning brings up latest_ only when a newer query arrived while pinned; otherwise
        // nothing is redrawn.
        if (!pinnedNow && latest_ && latest_ != snapshot()) Show(latest_);
    });
    bar->addWidget(export_);
    layout->addLayout(bar);

    state_ = new QLabel(tab);
    state_->setObjectName("查询状态");
    state_->setTextFormat(Qt::PlainText);
    state_->hide();
    layout->addWidget(state_);
    message_ = new QLabel(tab);
    message_->setObjectName("分析消息");
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    layout->addWidget(message_);

    auto* splitter = new QSplitter(Qt::Vertical, tab);
    auto* upper = new QWidget(splitter);
    auto* upperLayout = new QHBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(upper);
    panel->setObjectName("统计");
    panel->setFixedWidth(kStatisticsWidth);
    auto* grid = new QGridLayout(panel);
    // Caption by caption, from the tables of figures; each value's accessible name is its caption.
    int row = 0;
    // Each value label's object name equals its caption, which is how value() finds it later.
    auto addValue = [&](std::string_view caption) {
        const QString text = Utf8(caption);
        auto* name = new QLabel(text, panel);
        auto* value = new QLabel(panel);
        value->setObjectName(text);
        value->setAccessibleName(text);
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        grid->addWidget(name, row, 0);
        grid->addWidget(value, row, 1);
        ++row;
        return value;
    };
    auto addDealFigures = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            dealValues_[i] = addValue(analysis::kDealFigureCaptions[i]);
    };
    // Both vectors match their caption tables in length; entries for figures never placed in the
    // panel stay null.
    dealValues_.assign(std::size(analysis::kDealFigureCaptions), nullptr);
    formValues_.assign(std::size(kFormFigures), nullptr);
    const auto afterForms = static_cast<size_t>(analysis::kFirstDealFigureAfterForms);
    // Deal figures before kFirstDealFigureAfterForms come first, then the form figures, then the
    // remaining deal figures.
    addDealFigures(0, afterForms);
    for (size_t i = 0; i < std::size(kFormFigures); ++i) {
        // Only form figures whose reach includes kInPanel get a label; ShowStatistics skips the
        // null ones.
        if ((kFormFigures[i].reach & analysis::kInPanel) != 0)
            formValues_[i] = addValue(kFormFigures[i].caption);
    }
    addDealFigures(afterForms, dealValues_.size());
    // The stretch on the row after the last one keeps the captions packed at the top.
    grid->setRowStretch(row, 1);
    upperLayout->addWidget(panel);
    chart_ = new QChartView(new QChart, upper);
    chart_->setObjectName("单价分布");
    chart_->setRenderHint(QPainter::Antialiasing);
    // Tall enough for the count axis's title to stand whole, never squeezed to an ellipsis.
    chart_->setMinimumHeight(kChartMinimumHeight);
    QChart* chart = chart_->chart();
    chart->legend()->setAlignment(Qt::AlignBottom);
    bars_ = new QLineSeries(chart);
    // The area is filled under bars_, so the stepped outline DrawHistogram builds reads as bars.
    auto* area = new QAreaSeries(bars_);
    area->setName("成交笔数");
    median_ = new QLineSeries;
    QPen pen(Qt::red);
    pen.setWidth(2);
    median_->setPen(pen);
    chart->addSeries(area);
    chart->addSeries(median_);
    priceAxis_ = NewLabelledAxis();
    countAxis_ = NewLabelledAxis();
    countAxis_->setTitleText("成交笔数");
    chart->addAxis(priceAxis_, Qt::AlignBottom);
    chart->addAxis(countAxis_, Qt::AlignLeft);
    // Both series share both axes, so the median line is drawn on the same price and count scales
    // as the bars.
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(priceAxis_);
        series->attachAxis(countAxis_);
    }
    upperLayout->addWidget(chart_, 1);

    auto* lower = new QWidget(splitter);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    auto* filterBar = new QHBoxLayout;
    filter_ = new QLineEdit(lower);
    filter_->setObjectName("标题筛选");
    filter_->setAccessibleName("标题筛选");
    filter_->setPlaceholderText("按标题筛选");
    filter_->setClearButtonEnabled(true);
    shownCount_ = new QLabel(lower);
    shownCount_->setObjectName("显示笔数");
    filterBar->addWidget(filter_, 1);
    filterBar->addWidget(shownCount_);
    lowerLayout->addLayout(filterBar);
    table_ = new QTableView(lower);
    table_->setObjectName("成交明细表");
    table_->setAccessibleName("成交明细表");
    table_->setModel(&proxy_);
    table_->setSortingEnabled(true);
    // Column -1 means no sort column, so rows keep the model's order.
    table_->sortByColumn(-1, Qt::AscendingOrder);  // the page's order until the user sorts
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    // Row height is the font's height plus 6 pixels.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(DealTableModel::Title, 260);
    table_->setColumnWidth(DealTableModel::UnitPrice, 120);
    lowerLayout->addWidget(table_, 1);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    layout->addWidget(splitter, 1);

    // Show blocks these signals while it refills the list, so ShowForm only runs on the user's
    // choice.
    connect(forms_, &QComboBox::currentIndexChanged, this, &AnalysisWindow::ShowForm);
    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
        proxy_.SetTitleFilter(text);
        UpdateShownCount();
    });
    connect(table_, &QTableView::doubleClicked, this, &AnalysisWindow::OpenRow);
    // The table's own Ctrl+C copies one cell; Enter would only move the current row.
    table_->installEventFilter(this);
    // Esc closes the window, as it would a dialog, once no list it opened stands open: Esc in
    // an open drop-down closes the drop-down only. Enter presses the focused button.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, [this] {
        // An open popup is closed first; only an Esc with none open closes the window.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            return;
        }
        this->close();
    });
    PressButtonsOnEnter(this);
    connect(export_, &QPushButton::clicked, this, &AnalysisWindow::Export);
    return tab;
}

// Copy and Enter are consumed on the table only; every other key and widget goes to the default
// handling.
bool AnalysisWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy)) {
            CopySelection();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            OpenRow(table_->currentIndex());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Dispatches on the publication's alternative; comparisons are also offered to history, and an
// alternative not listed here is ignored.
void AnalysisWindow::Take(const controls::Publication& publication) {
    if (const auto* deals = std::get_if<analysis::SnapshotPtr>(&publication)) {
        Follow(*deals);
    } else if (const auto* comparison = std::get_if<analysis::ComparisonPtr>(&publication)) {
        ShowComparison(*comparison);
        history_->Offer(*comparison);
    } else if (const auto* ranking = std::get_if<analysis::RankingPtr>(&publication)) {
        ShowRanking(*ranking);
    } else if (const auto* refresh = std::get_if<controls::WatchRefresh>(&publication)) {
        // A watch's refresh belongs to the watch, not to the window's latest query.
        history_->Offer(refresh->snapshot, history::Source::Watch);
        watch_->Refreshed(refresh->snapshot);
    } else if (const auto* listed = std::get_if<controls::ListedRefresh>(&publication)) {
        history_->Refreshed(listed->snapshot);
    }
}

void AnalysisWindow::Settle(qint64 longestMs) {
    history_->WaitRecorded(longestMs);
}

void AnalysisWindow::Follow(analysis::SnapshotPtr snapshot) {
    // latest_ is updated even while pinned, so the pin's toggle handler can show it later.
    latest_ = snapshot;
    history_->Offer(snapshot, history::Source::Query);
    if (!pinned()) Show(std::move(snapshot));
}

void AnalysisWindow::showEvent(QShowEvent* event) {
    // The history's settings and file are read when the user first opens this window.
    history_->Activate();
    QWidget::showEvent(event);
}

void AnalysisWindow::Show(analysis::SnapshotPtr snapshot) {
    if (!snapshot) return;
    // A title filter belongs to the market it was typed for: another selection starts unfiltered
    // (the same one queried again keeps it).
    if (model_.snapshot() && !analysis::SameMarket(*model_.snapshot(), *snapshot)) filter_->clear();
    // The statistics are taken before the model changes; the form list, panel and histogram below
    // all read them.
    statistics_ = snapshot->rows.statistics();
    model_.SetSnapshot(snapshot);
    watch_->SetTarget(snapshot);
    const auto& s = *snapshot;
    QStringList selection;
    for (const analysis::Named* part : {&s.game, &s.area, &s.server, &s.category}) {
        if (!part->name.empty()) selection << Display(part->name);
    }
    // The title lists only the non-empty parts of the selection, joined with " / ".
    setWindowTitle(selection.isEmpty() ? QString("行情分析") : "行情分析 — " + selection.join(" / "));
    if (s.state != analysis::SnapshotState::Ok) {
        state_->setText("查询失败：" + Display(s.failure));
        state_->show();
    } else {
        state_->hide();
    }
    message_->clear();

    // Stops the clear, add and set calls from firing ShowForm mid-rebuild; the two draws below run
    // once instead. form_ is -1 when there are no forms, which leaves the chooser empty.
    const QSignalBlocker blocker(forms_);
    forms_->clear();
    for (const FormStatistics& form : statistics_.forms)
        forms_->addItem(FormLabel(form));
    // The chooser is only usable when there is more than one form.
    forms_->setEnabled(forms_->count() > 1);
    form_ = statistics_.forms.empty() ? -1 : 0;
    forms_->setCurrentIndex(form_);
    ShowStatistics();
    DrawHistogram();
    UpdateShownCount();
    UpdateDataTime();
}

void AnalysisWindow::ShowForm(int index) {
    form_ = index;
    ShowStatistics();
    DrawHistogram();
}

// Searches both label vectors by caption; returns null for a caption with no label in the panel.
QLabel* AnalysisWindow::value(const QString& caption) const {
    for (QLabel* label : dealValues_) {
        if (label != nullptr && label->objectName() == caption) return label;
    }
    for (QLabel* label : formValues_) {
        if (label != nullptr && label->objectName() == caption) return label;
    }
    return nullptr;
}

void AnalysisWindow::ShowStatistics() {
    const analysis::SnapshotPtr& s = snapshot();
    const auto& st = statistics_;
    auto deal = [this](DealFigure figure, const QString& text) {
        dealValues_[static_cast<size_t>(figure)]->setText(text);
    };
    // The median and largest amount need at least one readable amount; e.g. 10 deals with 10
    // unreadable amounts leaves both blank.
    const bool amountsRead = st.deals > st.unreadableAmounts;
    deal(DealFigure::Deals, GroupThousands(QString::number(st.deals)));
    deal(DealFigure::SiteCount, s ? GroupedIfDigits(Display(s->siteCount)) : QString());
    deal(DealFigure::Turnover, s && st.deals > 0 ? GroupThousands(Display(s->total)) + " 元" : QString());
    deal(DealFigure::MedianAmount, amountsRead ? Yuan(st.medianAmount) : QString());
    deal(DealFigure::LargestAmount, amountsRead ? Yuan(st.largestAmount) : QString());
    // With every amount readable, only the unrecognised price count shows; otherwise both counts,
    // e.g. "单价 3 笔，金额 2 笔".
    deal(DealFigure::Unrecognised,
         st.unreadableAmounts == 0 ? QString("%1 笔").arg(GroupThousands(QString::number(st.unrecognised)))
                                   : QString("单价 %1 笔，金额 %2 笔")
                                         .arg(GroupThousands(QString::number(st.unrecognised)),
                                              GroupThousands(QString::number(st.unreadableAmounts))));
    // f is null when form_ is -1 or past the forms, and then every form figure shows a dash.
    const FormStatistics* f = form_ >= 0 && static_cast<size_t>(form_) < st.forms.size()
                                  ? &st.forms[static_cast<size_t>(form_)]
                                  : nullptr;
    // Units per yuan: the lowest value is the dearest deal, which the caption alone would hide.
    const bool perYuan = f != nullptr && f->form == analysis::PriceForm::UnitsPerYuan;
    for (size_t i = 0; i < std::size(kFormFigures); ++i) {
        if (formValues_[i] == nullptr) continue;
        if (f == nullptr) {
            formValues_[i]->setText("—");
            continue;
        }
        const analysis::FormFigure& figure = kFormFigures[i];
        const double value = figure.read(*f);
        if (figure.kind == FigureKind::Count) {
            formValues_[i]->setText(QString("%1 笔").arg(static_cast<qulonglong>(value)));
            continue;
        }
        // The suffix only appears for a units-per-yuan form, and only on figures marked as the
        // lowest or highest end.
        const QString end = !perYuan                                    ? QString()
                            : figure.end == analysis::PriceEnd::Lowest  ? QString("（最贵）")
                            : figure.end == analysis::PriceEnd::Highest ? QString("（最便宜）")
                                                                        : QString();
        // A NaN figure shows a dash rather than a formatted number.
        formValues_[i]->setText(std::isnan(value) ? QString("—") : Price(*f, value) + end);
    }
}

QChart* AnalysisWindow::histogramChart() const {
    return chart_->chart();
}

void AnalysisWindow::DrawHistogram() {
    // The series and axes stay; only their points change, so no paint meets a deleted series.
    QChart* chart = chart_->chart();
    // The histogram is cleared first so a previous market's bins never outlive its data.
    histogram_ = {};
    const bool any = form_ >= 0 && static_cast<size_t>(form_) < statistics_.forms.size() && snapshot();
    if (!any) {
        // Nothing left of the last market's picture: no bars, no axes of its prices.
        bars_->clear();
        median_->clear();
        median_->setName("剔除异常中位");
        chart->setTitle("没有可识别的单价");
        priceAxis_->setTitleText(QString());
        // Without a form, both axes fall back to a plain 0 to 1 range.
        ShowValueTicks(priceAxis_, analysis::NiceValueTicks(0, 1, 1));
        ShowValueTicks(countAxis_, analysis::NiceValueTicks(0, 1, 1, kWholeCounts));
        return;
    }
    const FormStatistics& f = statistics_.forms[static_cast<size_t>(form_)];
    const std::vector<double> values = analysis::ValuesOf(snapshot()->rows, f.form, f.unit);
    // The bins are limited by the form's fences; the title counts f.count - f.outliers deals for
    // that reason.
    histogram_ = analysis::MakeHistogram(values, f.lowFence, f.highFence);
    const QString unit = f.form == PriceForm::PerUnit ? QString("元/%1").arg(Display(f.unit))
                                                      : QString("%1/元").arg(Display(f.unit));
    chart->setTitle(
        QString("单价分布（%1 笔，不含 %2 笔异常单价）").arg(f.count - f.outliers).arg(f.outliers));

    // Builds a stepped outline: (low,0), then each bin's left and right edge at its count, then
    // (high,0). E.g. low 10, width 2, counts {3,5} gives
    // (10,0),(10,3),(12,3),(12,5),(14,5),(14,0).
    QList<QPointF> steps;
    size_t tallest = 0;
    const double width = histogram_.BinWidth();
    steps << QPointF(histogram_.low, 0);
    for (size_t i = 0; i < histogram_.counts.size(); ++i) {
        const double left = histogram_.low + width * static_cast<double>(i);
        const auto count = static_cast<double>(histogram_.counts[i]);
        steps << QPointF(left, count) << QPointF(left + width, count);
        tallest = std::max(tallest, histogram_.counts[i]);
    }
    steps << QPointF(histogram_.high, 0);
    bars_->replace(steps);
    // Not the panel's 中位单价 (of every deal): the line marks the median without outliers.
    median_->setName("剔除异常中位 " + Price(f, f.medianWithoutOutliers));
    // A vertical line at the median from 0 up to the tallest bin.
    median_->replace({QPointF(f.medianWithoutOutliers, 0),
                      QPointF(f.medianWithoutOutliers, static_cast<double>(tallest))});
    priceAxis_->setTitleText(QString("单价（%1）").arg(unit));
    // Round prices on the axis, the bars where their prices are.
    ShowValueTicks(priceAxis_, analysis::NiceValueTicks(histogram_.low, histogram_.high, kMostPriceGaps));
    ShowValueTicks(countAxis_,
                   analysis::NiceValueTicks(0, static_cast<double>(std::max<size_t>(tallest, 1)),
                                            static_cast<int>(analysis::kMostCountSteps), kWholeCounts));
}

void AnalysisWindow::UpdateShownCount() {
    // Rows that pass the filter against all rows in the model.
    shownCount_->setText(QString("显示 %1 / %2 笔").arg(proxy_.rowCount()).arg(model_.rowCount()));
}

void AnalysisWindow::UpdateDataTime() {
    const analysis::SnapshotPtr& s = snapshot();
    if (!s) {
        dataTime_->setText("数据时间 —");
        return;
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(s->fetchedAt.time_since_epoch()).count();
    const QDateTime fetched = QDateTime::fromSecsSinceEpoch(seconds);
    const qint64 minutes =
        std::max<qint64>(0, fetched.secsTo(QDateTime::currentDateTime()) / kSecondsPerMinute);
    dataTime_->setText(QString("数据时间 %1（%2 分钟前）").arg(fetched.toString("HH:mm:ss")).arg(minutes));
}

void AnalysisWindow::OpenRow(const QModelIndex& index) {
    if (!index.isValid() || !snapshot()) return;
    // The proxy's row is mapped to the model's, since sorting and filtering change the order.
    const int row = proxy_.mapToSource(index).row();
    const std::optional<scrape::Text> url = deals::ResolveDealLink(model_.LinkBytes(row), setup_.site);
    if (!url) {
        message_->setText("该定单的链接不是网页地址，未打开");
        return;
    }
    // A link that resolves but has no browser callback set opens nothing.
    if (setup_.openInBrowser) setup_.openInBrowser(*url);
}

QString AnalysisWindow::SelectedRowsText() const {
    QModelIndexList selected = table_->selectionModel()->selectedRows();
    // Rows are copied in the order the table shows them, not the order they were selected.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    // Tabs and line breaks become spaces, so each row stays one tab-separated line.
    auto clean = [](QString text) { return text.replace('\t', ' ').replace('\n', ' ').replace('\r', ' '); };
    QStringList lines;
    QStringList header;
    for (int c = 0; c < DealTableModel::ColumnCount; ++c)
        header << proxy_.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    // The header line always comes first, and the text ends with a newline.
    lines << header.join('\t');
    for (const QModelIndex& index : selected) {
        QStringList cells;
        for (int c = 0; c < DealTableModel::ColumnCount; ++c)
            cells << clean(proxy_.index(index.row(), c).data().toString());
        lines << cells.join('\t');
    }
    return lines.join('\n') + '\n';
}

void AnalysisWindow::CopySelection() {
    if (table_->selectionModel()->selectedRows().isEmpty()) return;
    QApplication::clipboard()->setText(SelectedRowsText());
    message_->setText(QString("已复制 %1 笔").arg(table_->selectionModel()->selectedRows().size()));
}

QString AnalysisWindow::DefaultExportName() const {
    const analysis::SnapshotPtr& s = snapshot();
    if (!s) return "行情.csv";
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(s->fetchedAt.time_since_epoch()).count();
    return ExportFileName({Display(s->game.name), Display(s->area.name), Display(s->server.name),
                           QDateTime::fromSecsSinceEpoch(seconds).toString("yyyyMMdd-HHmmss")});
}

QString AnalysisWindow::ExportCsv(const QString& path) {
    const analysis::SnapshotPtr& s = snapshot();
    if (!s) return "没有可导出的成交";
    // What the table shows, in the order it shows it.
    std::vector<size_t> shown;
    // Source row numbers in the table's displayed order, so the file matches what the user sees.
    shown.reserve(static_cast<size_t>(proxy_.rowCount()));
    for (int row = 0; row < proxy_.rowCount(); ++row)
        shown.push_back(static_cast<size_t>(proxy_.mapToSource(proxy_.index(row, 0)).row()));
    const QString error = WriteCsvFile(path, analysis::DealsCsv(*s, shown));
    const bool filtered = shown.size() != s->rows.size();
    // E.g. 40 of 120 rows shown reads "40 / 120 笔（按筛选）".
    const QString count = filtered ? QString("%1 / %2 笔（按筛选）").arg(shown.size()).arg(s->rows.size())
                                   : QString("%1 笔").arg(shown.size());
    message_->setText(error.isEmpty() ? QString("已导出 %1到 %2").arg(count, QDir::toNativeSeparators(path))
                                      : QString("导出失败：%1").arg(error));
    // An empty string means the file was written; the same text also goes to the message label.
    return error;
}

void AnalysisWindow::Export() {
    const QString path = AskExportPath(this, DefaultExportName());
    if (path.isEmpty()) return;  // nothing is written unless the user chose a file
    ExportCsv(path);
}

}  // namespace tavro::gui
