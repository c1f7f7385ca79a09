/*
 * Builds the main window from the form's place tables and turns widget signals into app::Event
 * calls handled by app::Handle. It runs actions through an ActionRunner. The constructor keeps a
 * strict order: form groups and controls, then DirectControls, then the runner, then the event
 * context, signal wiring, tab order and finally Event::Created. ListBoxWidget and ReportView each
 * own their model and adjust Qt's selection and mouse behaviour to the form's rules. The latest
 * deal, comparison and ranking publications are kept so that an analysis window, made on first
 * request, starts with them.
 */
#include "gui/main_window/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHash>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <stdexcept>

#include "controls/initial_texts.h"
#include "gui/analysis/analysis_window.h"
#include "gui/main_window/form.h"
#include "gui/main_window/qt_controls.h"
#include "gui/shared/display.h"
#include "gui/shared/keyboard.h"
#include "gui/shared/notifier.h"
#include "net/url.h"

namespace tavro::gui {
namespace {

using app::Event;
using controls::AllOf;
using controls::Button;
using controls::Caption;
using controls::EditBox;
using controls::ListBox;
using controls::ListView;

// The frame is unknown until the window is shown; showEvent then shrinks the client area so this
// outer rectangle holds.
constexpr QRect kWindowFrame{50, 50, 800, 634};  // outer size, frame included
constexpr int kStatusBarHeight = 20;
constexpr QPoint kMenuOffset{3, 3};
// How often, in milliseconds, the busy cursor is checked against the runner.
constexpr int kBusyPollMs = 100;
// How long closing waits for the market memory to write what it was given.
constexpr qint64 kSettleHistoryMs = 3000;

template <typename Widget>
Widget* Place(Widget* widget, std::string_view name, QRect geometry, bool shown = true) {
    widget->setObjectName(Utf8(name));
    widget->setGeometry(geometry);
    if (!shown) widget->hide();
    return widget;
}

// Every widget of an enum-indexed array exists, so no control name was left out of the form.
template <typename Array>
void CheckComplete(const Array& widgets, const char* what) {
    for (const auto* widget : widgets) {
        // A null slot means the build loop never filled that enum value; the window's constructor
        // then throws.
        if (widget == nullptr) throw std::logic_error(std::string("the form lacks a control: ") + what);
    }
}

}  // namespace

QUrl DesktopUrl(const scrape::Text& url) {
    // GBK bytes and spaces are percent-encoded; the browser gets exactly the site's bytes.
    return QUrl::fromEncoded(QByteArray::fromStdString(net::EscapeForRequestLine(url)));
}

ListBoxWidget::ListBoxWidget(const QString& name, bool checkable, QWidget* parent)
    : QListView(parent), model_(checkable) {
    setObjectName(name);
    setAccessibleName(name);
    setModel(&model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);  // a long list is laid out from one item, not each
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Selections made by SetCurrentRow, and selections that end empty, do not count as the
        // user choosing an item.
        if (!programmatic_ && CurrentRow() != controls::kNoItem) emit itemSelected();
    });
    // An emptied list starts its next fill at the top, where the newest deals are; the bar
    // would otherwise keep the old position and hide them above.
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] { verticalScrollBar()->setValue(0); });
}

int ListBoxWidget::CurrentRow() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    // Single selection, so the first selected index is the chosen row.
    return selected.isEmpty() ? controls::kNoItem : selected.first().row();
}

void ListBoxWidget::SetCurrentRow(int row) {
    // The flag spans every selection change below, so none of them emits itemSelected.
    programmatic_ = true;
    const int count = model_.count();
    if (row < 0 || count == 0) {
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    } else {
        // A row past the end selects the last one: count 3 and row 7 gives row 2.
        const QModelIndex index = model_.index(std::min(row, count - 1));
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index);
    }
    programmatic_ = false;
}

void ListBoxWidget::mousePressEvent(QMouseEvent* event) {
    // A list box selects with the left button only; the right one just pops a menu up on release.
    if (event->button() == Qt::RightButton) {
        // Accepting the right press keeps the base view from moving the selection.
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void ListBoxWidget::contextMenuEvent(QContextMenuEvent* event) {
    // The mouse's menu comes on the right button's release; this is the keyboard's.
    if (event->reason() != QContextMenuEvent::Keyboard) return QListView::contextMenuEvent(event);
    const QModelIndex current = currentIndex();
    // The menu opens below the current item, or at the viewport's top left when there is none.
    const QRect at = current.isValid() ? visualRect(current) : QRect(0, 0, 0, 0);
    event->accept();
    emit rightButtonReleased(viewport()->mapToGlobal(at.bottomLeft()));
}

void ListBoxWidget::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    // The base view handles the release first; then the menu position goes out in global
    // coordinates.
    if (event->button() == Qt::RightButton) emit rightButtonReleased(event->globalPosition().toPoint());
}

QItemSelectionModel::SelectionFlags ListBoxWidget::selectionCommand(const QModelIndex& index,
                                                                    const QEvent* event) const {
    const auto command = QListView::selectionCommand(index, event);
    // Ctrl+click (or Ctrl+Space) on the current item would leave the list without one while
    // its twin keeps the old key.
    if (command.testFlag(QItemSelectionModel::Deselect) || command.testFlag(QItemSelectionModel::Toggle))
        return QItemSelectionModel::ClearAndSelect;
    return command;
}

ReportView::ReportView(const QString& name, const QStringList& headers, const std::vector<int>& widths,
                       QWidget* parent)
    : QTreeView(parent), model_(headers) {
    setObjectName(name);
    setAccessibleName(name);
    setModel(&model_);
    // A tree view with no roots, no expansion and whole-row selection serves as a multi-column
    // table.
    setRootIsDecorated(false);
    header()->setStretchLastSection(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Widths are applied in order, one per header.
    for (size_t c = 0; c < widths.size(); ++c)
        setColumnWidth(static_cast<int>(c), widths[c]);
}

MainWindow::MainWindow(WindowConfig config) : config_(std::move(config)) {
    // Empty hooks in the config fall back to the desktop.
    if (!config_.openOnDesktop)
        config_.openOnDesktop = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    if (!config_.openInBrowser) {
        // A browser that cannot be started is said, not met with silence.
        config_.openInBrowser = [this](const scrape::Text& url) {
            // The lambda runs only after construction, when direct_ exists, so the failure can go
            // to the status bar.
            if (!config_.openOnDesktop(DesktopUrl(url)))
                direct_->StatusBarSetText(controls::kStatusPart,
                                          scrape::Gbk("无法打开浏览器：桌面没有可用的浏览器"));
        };
    }
    setObjectName(Utf8(kWindowName));
    setWindowTitle(QStringLiteral("Tavro交易查询"));
    setGeometry(kWindowFrame);
    setFixedSize(kWindowFrame.size());
    // DirectControls is made only after BuildControls has created every widget.
    form_ = std::make_unique<Form>();
    BuildControls();
    direct_ = std::make_unique<DirectControls>(*this);

    app::ActionHost host;
    host.site = config_.site;
    host.limits = config_.limits;
    host.makeControls = [this](const app::RunToken& token) {
        // Each run gets its own WindowControls bound to that run's token.
        return std::make_shared<WindowControls>(*this, token);
    };
    host.openInBrowser = [this](const scrape::Text& url) {
        // Queued, so the browser opens from the window's event loop rather than inside the caller.
        QMetaObject::invokeMethod(
            this, [this, url] { config_.openInBrowser(url); }, Qt::QueuedConnection);
    };
    runner_ = std::make_unique<app::ActionRunner>(std::move(host));
    // While shutting down, the runner lets the window handle events for up to 5 ms per call.
    runner_->SetShutdownPump([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
    events_ = std::make_unique<app::EventContext>(app::EventContext{
        *direct_, [this](Action action) { runner_->Start(action); }, config_.site, config_.openInBrowser,
        [this] { OpenAnalysis(); },
        [](const scrape::Text& text) { QApplication::clipboard()->setText(Display(text)); }});
    WireEvents();
    SetKeyboardPath();
    // While an action runs the pointer says so; the window stays usable all the same.
    auto* busy = new QTimer(this);
    connect(busy, &QTimer::timeout, this, [this] {
        // WA_SetCursor tells whether a cursor is set, so nothing changes unless the running state
        // differs.
        const bool running = runner_->running() > 0;
        if (running == testAttribute(Qt::WA_SetCursor)) return;
        if (running) {
            setCursor(Qt::BusyCursor);
        } else {
            unsetCursor();
        }
    });
    busy->start(kBusyPollMs);

    // Created is handled last, once every control and connection exists.
    Handle(Event::Created);
}

MainWindow::~MainWindow() {
    // Runs still handing changes over are let through, then end at their next step; the
    // window's events keep coming meanwhile, so the runner stays until all have ended.
    runner_->Stop();
    runner_.reset();
}

controls::Controls& MainWindow::controls() {
    return *direct_;
}
QLabel* MainWindow::captionLabel(Caption caption) const {
    return labels_[static_cast<size_t>(caption)];
}
QGroupBox* MainWindow::dealGroup() const {
    return form_->分组框3;
}
QLabel* MainWindow::statusPart() const {
    return form_->statusPart;
}
QMenu* MainWindow::dealMenu() const {
    return form_->y;
}
QMenu* MainWindow::hotGameMenu() const {
    return form_->ss;
}

void MainWindow::Handle(Event event) {
    app::Handle(event, *events_);
}

QString MainWindow::QueryServer(const analysis::Comparison& comparison, const scrape::Text& serverKey) {
    auto& c = controls();
    // The servers listed now belong to the game and area selected now: another area's server
    // of the same key is not the one compared.
    if (controls::CurrentText(c, ListBox::游戏名1) != comparison.game.key ||
        controls::CurrentText(c, ListBox::区1) != comparison.area.key)
        return "主窗口已选择了别的游戏或区，无法查询该服务器；请重新比价";
    // The index found in 服1 is the one then selected in 服.
    for (int i = 0; i < c.ListBoxCount(ListBox::服1); ++i) {
        if (c.ListBoxItemText(ListBox::服1, i) != serverKey) continue;
        // As if the user had picked the server and clicked 成交量.
        c.ListBoxSetCurrent(ListBox::服, i);
        Handle(Event::ServerSelected);
        Handle(Event::QueryClicked);
        // An empty string means the query was started; otherwise the string is the message to
        // show.
        return {};
    }
    return "主窗口的服务器列表中没有该服务器";
}

void MainWindow::Show(controls::Publication publication) {
    // The latest of each kind is kept for an analysis window opened later.
    if (const auto* deals = std::get_if<analysis::SnapshotPtr>(&publication)) {
        // Each pointer replaces the previous one of its kind.
        latestDeals_ = *deals;
    } else if (const auto* comparison = std::get_if<analysis::ComparisonPtr>(&publication)) {
        latestComparison_ = *comparison;
    } else if (const auto* ranking = std::get_if<analysis::RankingPtr>(&publication)) {
        latestRanking_ = *ranking;
    }
    // Without an analysis window the publication is only kept.
    if (analysis_ != nullptr) analysis_->Take(publication);
}

void MainWindow::SettleHistory() {
    // Waits up to 3000 ms, and does nothing if the analysis window was never opened.
    if (analysis_ != nullptr) analysis_->Settle(kSettleHistoryMs);
}

void MainWindow::OpenAnalysis() {
    // Made on first request, as a child of this window, so Qt deletes it with the window.
    if (analysis_ == nullptr) {
        ComparisonTab::Hooks hooks{[this] { runner_->Start(Action::CompareServers); },
                                   [this] { runner_->Cancel(Action::CompareServers); },
                                   [this](const analysis::Comparison& comparison, const scrape::Text& key) {
                                       return QueryServer(comparison, key);
                                   }};
        WatchTab::Hooks watch{
            [this](controls::Market market) { runner_->Start(Action::RefreshWatch, std::move(market)); },
            [this] {
                // runner_ is null once the destructor has reset it, while the child analysis
                // window lives on until the base destructor.
                if (runner_) runner_->Cancel(Action::RefreshWatch);
            }};
        HistoryTab::Hooks history{
            [this](controls::Market market) { runner_->Start(Action::RefreshListed, std::move(market)); },
            [this] {
                if (runner_) runner_->Cancel(Action::RefreshListed);
            },
            {},
            config_.historyFile,
            Notify};
        analysis_ = new AnalysisWindow(
            {config_.site, config_.openInBrowser, std::move(hooks), std::move(watch), std::move(history)},
            this);
        // A new window starts with the latest publication of each kind.
        analysis_->Show(latestDeals_);
        analysis_->ShowComparison(latestComparison_);
        analysis_->ShowRanking(latestRanking_);
    } else if (!analysis_->pinned() && analysis_->snapshot() != latestDeals_) {
        analysis_->Show(latestDeals_);
    }
    analysis_->show();
    analysis_->raise();
    analysis_->activateWindow();
}

void MainWindow::BuildControls() {
    // Maps names to parent widgets. Each group box is added as it is made, so 分组框6 and 分组框4 can
    // find 分组框1, which is made before them.
    QHash<QString, QWidget*> parents{{Utf8(kWindowName), this}};
    auto group = [&](QGroupBox*& field, std::string_view name, std::string_view parent, const QString& title,
                     QRect geometry, bool shown = true) {
        field = Place(new QGroupBox(title, parents.value(Utf8(parent))), name, geometry, shown);
        parents.insert(Utf8(name), field);
    };
    group(form_->分组框2, "分组框2", kWindowName, "游戏名/区/服务器/类型", {8, 8, 776, 224});
    group(form_->分组框5, "分组框5", kWindowName, "搜索游戏", {8, 240, 280, 56});
    group(form_->分组框1, "分组框1", kWindowName, "综合统计排行", {8, 296, 280, 272});
    group(form_->分组框3, "分组框3", kWindowName, "定单区", {296, 240, 488, 328});
    group(form_->分组框6, "分组框6", "分组框1", "交易额", {8, 16, 264, 216});
    group(form_->分组框4, "分组框4", "分组框1", "热门游戏", {168, -8, 112, 256}, false);
    // A name not in the map gives nullptr, which makes the widget top-level.
    auto parentOf = [&](const Placement& at) { return parents.value(Utf8(at.parent)); };

    for (const ListBox box : AllOf<ListBox>()) {
        // Row i is control i of the enum; the static_asserts in form.h guarantee it.
        const ListBoxPlace& p = kListBoxPlaces[static_cast<size_t>(box)];
        listBoxes_[static_cast<size_t>(box)] =
            Place(new ListBoxWidget(Utf8(NameOf(box)), p.checkable, parentOf(p.at)), NameOf(box),
                  p.at.geometry, p.at.shown);
    }
    for (const ListView view : AllOf<ListView>()) {
        const ListViewPlace& p = kListViewPlaces[static_cast<size_t>(view)];
        QStringList headers;
        std::vector<int> widths;
        for (int c = 0; c < p.columnCount; ++c) {
            headers << QString::fromUtf8(p.columns[static_cast<size_t>(c)].header);
            widths.push_back(p.columns[static_cast<size_t>(c)].width);
        }
        listViews_[static_cast<size_t>(view)] =
            Place(new ReportView(Utf8(NameOf(view)), headers, widths, parentOf(p.at)), NameOf(view),
                  p.at.geometry, p.at.shown);
    }
    for (const Caption caption : AllOf<Caption>()) {
        // 分组框3's title is the group box's own, so no label is made for it and its labels_ slot is
        // left as it was.
        if (caption == Caption::分组框3) continue;
        const Placement& p = kCaptionPlaces[static_cast<size_t>(caption)].at;
        auto* label = Place(new QLabel(parentOf(p)), NameOf(caption), p.geometry, p.shown);
        // Labels show what pages say: as plain text, never as markup.
        label->setTextFormat(Qt::PlainText);
        labels_[static_cast<size_t>(caption)] = label;
    }
    for (const EditBox edit : AllOf<EditBox>()) {
        const Placement& p = kEditBoxPlaces[static_cast<size_t>(edit)].at;
        auto* box = Place(new QLineEdit(parentOf(p)), NameOf(edit), p.geometry, p.shown);
        box->setAccessibleName(Utf8(NameOf(edit)));
        edits_[static_cast<size_t>(edit)] = box;
    }
    // The search box starts with the initial search text.
    edits_[static_cast<size_t>(EditBox::游戏全名搜索)]->setText(Display(controls::InitialSearchText()));
    for (const Button b : AllOf<Button>()) {
        const ButtonPlace& p = kButtonPlaces[static_cast<size_t>(b)];
        buttons_[static_cast<size_t>(b)] = Place(new QPushButton(QString::fromUtf8(p.text), parentOf(p.at)),
                                                 NameOf(b), p.at.geometry, p.at.shown);
    }
    // Labels are not checked, since 分组框3 has none.
    CheckComplete(listBoxes_, "list box");
    CheckComplete(listViews_, "list view");
    CheckComplete(edits_, "edit box");
    CheckComplete(buttons_, "button");

    // A status bar sits on the bottom edge of the window, across its whole width.
    form_->状态条1 =
        Place(new QStatusBar(this), "状态条1", {0, height() - kStatusBarHeight, width(), kStatusBarHeight});
    // The window has a fixed size, so no grip is shown.
    form_->状态条1->setSizeGripEnabled(false);
    form_->statusPart = new QLabel(Display(controls::InitialStatusText()), form_->状态条1);
    form_->statusPart->setObjectName("状态条1.0");
    form_->statusPart->setTextFormat(Qt::PlainText);
    // Stretch 1 lets the status text take all the width left beside the permanent button.
    form_->状态条1->addWidget(form_->statusPart, 1);
    // New features sit at the status bar's right end; no control of the form moves for them.
    analysisButton_ = new QPushButton("行情分析", form_->状态条1);
    analysisButton_->setObjectName("行情分析按钮");
    analysisButton_->setFlat(true);
    analysisButton_->setFocusPolicy(Qt::StrongFocus);
    connect(analysisButton_, &QPushButton::clicked, this, [this] { Handle(Event::AnalysisChosen); });
    form_->状态条1->addPermanentWidget(analysisButton_);

    // The deals list's right-click menu; its actions become events like the buttons.
    form_->y = new QMenu("y", this);
    form_->y->setObjectName("y");
    form_->y->addAction("查看该定单", this, [this] { Handle(Event::ViewDealChosen); });
    form_->y->addAction("行情分析…", this, [this] { Handle(Event::AnalysisChosen); });
    form_->y->addAction("复制链接", this, [this] { Handle(Event::CopyLinkChosen); });
    form_->ss = new QMenu("ss", this);
    form_->ss->setObjectName("ss");
    form_->ss->addAction("统计该游戏");  // does nothing
}

void MainWindow::WireEvents() {
    // Only these lists report selections; their twin lists and the others emit none that is
    // handled.
    const std::pair<ListBox, Event> selections[] = {
        {ListBox::游戏名, Event::GameSelected},
        {ListBox::区, Event::AreaSelected},
        {ListBox::服, Event::ServerSelected},
        {ListBox::类别, Event::CategorySelected},
        {ListBox::定单, Event::DealSelected},
        {ListBox::单价, Event::PriceSelected},
        {ListBox::热门游戏列表, Event::HotGameSelected},
        {ListBox::全局统计, Event::HotTotalSelected},
    };
    for (const auto& [box, event] : selections)
        connect(listBox(box), &ListBoxWidget::itemSelected, this, [this, e = event] { Handle(e); });
    for (const ButtonClick& click : kButtonClicks)
        connect(button(click.id), &QPushButton::clicked, this, [this, e = click.event] { Handle(e); });
    // Enter in the search box acts as clicking 搜索.
    connect(editBox(EditBox::游戏全名搜索), &QLineEdit::returnPressed, this,
            [this] { Handle(Event::SearchClicked); });
    connect(listBox(ListBox::定单), &ListBoxWidget::rightButtonReleased, this,
            [this](const QPoint& at) { PopUp(form_->y, at); });
    connect(listBox(ListBox::热门游戏列表), &ListBoxWidget::rightButtonReleased, this,
            [this](const QPoint& at) { PopUp(form_->ss, at); });

    // Row i of 定单 and of 单价 are one deal: the two lists scroll as one.
    QScrollBar* titles = listBox(ListBox::定单)->verticalScrollBar();
    QScrollBar* prices = listBox(ListBox::单价)->verticalScrollBar();
    // The two connections do not loop: setValue with an unchanged value emits no valueChanged.
    connect(titles, &QScrollBar::valueChanged, prices, &QScrollBar::setValue);
    connect(prices, &QScrollBar::valueChanged, titles, &QScrollBar::setValue);
}

void MainWindow::SetKeyboardPath() {
    // Through the catalogue lists, the query buttons, the search and the deals to the ranking.
    QWidget* const path[] = {listBox(ListBox::游戏名),
                             listBox(ListBox::区),
                             listBox(ListBox::服),
                             listBox(ListBox::类别),
                             button(Button::成交量),
                             button(Button::未成交),
                             editBox(EditBox::游戏全名搜索),
                             button(Button::游戏搜索),
                             listBox(ListBox::定单),
                             listBox(ListBox::单价),
                             listView(ListView::全局统计交易额),
                             button(Button::按钮1),
                             button(Button::按钮2),
                             analysisButton_};
    // Each widget is linked to the next, so Tab follows the array from start to end.
    for (size_t i = 0; i + 1 < std::size(path); ++i)
        setTabOrder(path[i], path[i + 1]);
    PressButtonsOnEnter(this);
}

void MainWindow::PopUp(QMenu* menu, const QPoint& globalPos) {
    // The menu appears 3 pixels right of and below the point.
    menu->popup(globalPos + kMenuOffset);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Fitting the frame happens on the first show only.
    if (placed_) return;
    placed_ = true;
    // The outer size includes the frame, which is known only once the window is shown.
    const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(),
                         frameGeometry().bottom() - geometry().bottom());
    // Example: frame 8 left, 31 top, 8 right, 8 bottom gives a client of 784 by 595. With no frame
    // reported the size stays as set.
    if (!frame.isNull()) {
        setFixedSize(kWindowFrame.width() - frame.left() - frame.right(),
                     kWindowFrame.height() - frame.top() - frame.bottom());
        // The outer top left goes back to 50, 50.
        move(kWindowFrame.topLeft());
        // The status bar moves to the new bottom edge and width.
        form_->状态条1->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
    }
}

}  // namespace tavro::gui
