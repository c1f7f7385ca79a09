/*
 * Carries control updates from an action's worker thread to the main window's widgets.
 * DirectControls works on the widgets themselves, so it runs on the window's thread, and it keeps
 * the exact bytes of each caption, edit and status text in a widget property beside the displayed
 * text. WindowControls records every write as a ControlChange and sends the held changes to the
 * window's thread as a queued batch once enough items or enough time have gathered; there
 * DirectControls::Apply replays them in order. Each read first hands over what is held and waits
 * on the window's thread, so it sees every earlier write of its run. Once the run's token is
 * stale, changes are dropped and the next send or hand-over throws controls::Superseded.
 */
#include "gui/main_window/qt_controls.h"

#include <time.h>

#include <algorithm>
#include <iterator>

#include <QMetaObject>
#include <QThread>

#include "controls/action_context.h"
#include "controls/report.h"
#include "gui/main_window/main_window.h"
#include "gui/shared/display.h"

namespace tavro::gui {
namespace {

// Read after every piece a walk cuts: the coarse monotonic clock (a tick of a few
// milliseconds) costs a quarter of the precise one, and a 40 ms cadence needs no more.
std::chrono::nanoseconds CoarseNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    // Whole seconds plus the nanosecond part give one duration since the clock's origin,
    // comparable only with other CoarseNow values.
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

using controls::Button;
using controls::Caption;
using controls::EditBox;
using controls::ListBox;
using controls::ListView;
using Kind = ControlChange::Kind;
using scrape::Text;

// Dynamic Qt property that holds the bytes a widget was given, so reading them back never depends
// on converting the displayed QString back to bytes.
constexpr char kBytesProperty[] = "tavroBytes";

// A widget's text as bytes: what was set, unless the user changed it since.
template <typename Widget>
Text BytesOf(const Widget& widget) {
    // An invalid variant means the widget was never set through SetBytes; a valid one counts only
    // while the shown text still equals what those bytes display as, since an edit by the user
    // replaces it.
    const QVariant stored = widget.property(kBytesProperty);
    if (stored.isValid()) {
        const Text bytes = stored.toByteArray().toStdString();
        if (widget.text() == Display(bytes)) return bytes;
    }
    return FromDisplay(widget.text());
}

template <typename Widget>
void SetBytes(Widget& widget, const Text& text) {
    // The bytes and the display text are set together, so BytesOf sees a match until someone else
    // changes the text.
    widget.setProperty(kBytesProperty, QByteArray::fromStdString(text));
    widget.setText(Display(text));
}

// Enumerators become the plain int target a ControlChange carries; Apply casts it back to the enum
// of its kind.
int Index(auto e) {
    return static_cast<int>(e);
}

}  // namespace

void DirectControls::ListBoxAdd(ListBox box, std::string_view text) {
    window_.listBox(box)->items().Append({Text(text)});
}

void DirectControls::ListBoxClear(ListBox box) {
    // The current row is reset through SetCurrentRow, which raises no itemSelected, before the
    // items go.
    window_.listBox(box)->SetCurrentRow(controls::kNoItem);
    window_.listBox(box)->items().Clear();
}

int DirectControls::ListBoxCount(ListBox box) {
    return window_.listBox(box)->items().count();
}

Text DirectControls::ListBoxItemText(ListBox box, int index) {
    auto& items = window_.listBox(box)->items();
    // An index outside the list yields empty text rather than an error.
    if (index < 0 || index >= items.count()) return {};
    return Text(items.text(index));
}

int DirectControls::ListBoxSelectByText(ListBox box, const Text& text) {
    auto* list = window_.listBox(box);
    for (int row = 0; row < list->items().count(); ++row) {
        // The first row whose text begins with `text`, case ignored, becomes current; later rows
        // are not looked at.
        if (scrape::StartsWithIgnoringCase(list->items().text(row), text)) {
            list->SetCurrentRow(row);
            return row;
        }
    }
    // No match leaves the current row as it was.
    return controls::kNoItem;
}

int DirectControls::ListBoxCurrent(ListBox box) {
    return window_.listBox(box)->CurrentRow();
}

void DirectControls::ListBoxSetCurrent(ListBox box, int index) {
    window_.listBox(box)->SetCurrentRow(index);
}

void DirectControls::SetEnabled(ListBox box, bool enabled) {
    window_.listBox(box)->setEnabled(enabled);
}

bool DirectControls::IsEnabled(ListBox box) {
    return window_.listBox(box)->isEnabled();
}

void DirectControls::ListViewInsert(ListView view, int position, std::string_view title) {
    window_.listView(view)->rows().Insert(position, {Text(title)});
}

Text DirectControls::ListViewItemText(ListView view, int row, int column) {
    return window_.listView(view)->rows().cell(row, column);
}

void DirectControls::ListViewSetItemText(ListView view, int row, int column, const Text& text) {
    window_.listView(view)->rows().SetCell(row, column, text);
}

int DirectControls::ListViewCount(ListView view) {
    return window_.listView(view)->rows().count();
}

void DirectControls::ListViewClear(ListView view) {
    window_.listView(view)->rows().Clear();
}

std::vector<Text> DirectControls::ListViewColumn(ListView view, int column) {
    const RowsModel& rows = window_.listView(view)->rows();
    std::vector<Text> cells;
    cells.reserve(static_cast<size_t>(rows.count()));
    for (int row = 0; row < rows.count(); ++row)
        cells.push_back(rows.cell(row, column));
    return cells;
}

void DirectControls::SetCaption(Caption caption, const Text& text) {
    // The deal group is a QGroupBox, not a label (captionLabel gives null for it), so its bytes
    // and title are kept here by hand.
    if (caption == Caption::分组框3) {
        window_.dealGroup()->setProperty(kBytesProperty, QByteArray::fromStdString(text));
        // A group box title takes '&' as a shortcut mark; names from pages are plain text.
        window_.dealGroup()->setTitle(Display(text).replace(QLatin1Char('&'), QLatin1String("&&")));
        return;
    }
    SetBytes(*window_.captionLabel(caption), text);
}

Text DirectControls::CaptionText(Caption caption) {
    if (caption == Caption::分组框3) {
        const QVariant stored = window_.dealGroup()->property(kBytesProperty);
        // The stored bytes win unconditionally, since the user cannot edit a group box title; a
        // title set some other way is converted back from its display text.
        return stored.isValid() ? stored.toByteArray().toStdString()
                                : FromDisplay(window_.dealGroup()->title());
    }
    return BytesOf(*window_.captionLabel(caption));
}

void DirectControls::SetEditText(EditBox edit, const Text& text) {
    SetBytes(*window_.editBox(edit), text);
}

Text DirectControls::EditText(EditBox edit) {
    return BytesOf(*window_.editBox(edit));
}

void DirectControls::SetEnabled(Button button, bool enabled) {
    window_.button(button)->setEnabled(enabled);
}

bool DirectControls::IsEnabled(Button button) {
    return window_.button(button)->isEnabled();
}

void DirectControls::StatusBarSetText(int part, const Text& text) {
    // Only the one status part exists; writes to any other part are ignored and reads of it give
    // empty text.
    if (part != controls::kStatusPart) return;
    SetBytes(*window_.statusPart(), text);
}

Text DirectControls::StatusBarText(int part) {
    if (part != controls::kStatusPart) return {};
    return BytesOf(*window_.statusPart());
}

void DirectControls::Publish(controls::Publication publication) {
    window_.Show(std::move(publication));
}

namespace {

// The texts of the changes from `i` on that do the same to the same control (the same
// position, for insertions); `i` is left on the last of them.
std::vector<Text> TakeRun(std::vector<ControlChange>& changes, size_t& i) {
    // `first` is only read here; its texts are moved later in the loop.
    const ControlChange& first = changes[i];
    size_t end = i + 1;
    // A change that carries a keeper ends the run, because its views must stay with their own
    // keeper and cannot be moved into plain texts.
    while (end < changes.size() && changes[end].kind == first.kind && changes[end].target == first.target &&
           changes[end].a == first.a && !changes[end].keeper)
        ++end;
    std::vector<Text> run;
    // A lone change that already carries a list gives that list up without copying.
    if (end == i + 1 && !first.texts.empty()) {
        run = std::move(changes[i].texts);
        return run;
    }
    // A change with no list contributes its single text. Example: [Add(box 0, "a"), Add(box 0,
    // "b"), Clear(box 0)] at i = 0 gives end = 2 and the run {"a", "b"}.
    for (; i < end; ++i) {
        ControlChange& c = changes[i];
        if (c.texts.empty()) {
            run.push_back(std::move(c.text));
        } else {
            std::move(c.texts.begin(), c.texts.end(), std::back_inserter(run));
        }
    }
    // The loop leaves i on `end`; stepping back puts it on the run's last change, so the caller's
    // ++i lands on the first change after it (the Clear, in the example).
    --i;
    return run;
}

}  // namespace

// Changes are applied strictly in queued order, runs merged, so a clear queued after additions
// still empties the list.
void DirectControls::Apply(std::vector<ControlChange>& changes) {
    for (size_t i = 0; i < changes.size(); ++i) {
        ControlChange& c = changes[i];
        switch (c.kind) {
            case Kind::ListBoxAdd:
                // Views that borrow storage are appended together with the keeper that holds that
                // storage alive; they are never merged with neighbours.
                if (c.keeper) {
                    window_.listBox(static_cast<ListBox>(c.target))
                        ->items()
                        .Append(c.views, std::move(c.keeper));
                    break;
                }
                // A walk's run of additions to one list reaches the view as one insertion.
                window_.listBox(static_cast<ListBox>(c.target))->items().Append(TakeRun(changes, i));
                break;
            case Kind::ListViewInsert:
                // All insertions at one position, in queued order, go to the model as a single
                // call.
                window_.listView(static_cast<ListView>(c.target))->rows().Insert(c.a, TakeRun(changes, i));
                break;
            case Kind::ListBoxClear:
                ListBoxClear(static_cast<ListBox>(c.target));
                break;
            case Kind::ListBoxSetCurrent:
                ListBoxSetCurrent(static_cast<ListBox>(c.target), c.a);
                break;
            case Kind::ListBoxEnable:
                SetEnabled(static_cast<ListBox>(c.target), c.a != 0);
                break;
            case Kind::ListViewSetItemText:
                ListViewSetItemText(static_cast<ListView>(c.target), c.a, c.b, c.text);
                break;
            case Kind::ListViewClear:
                ListViewClear(static_cast<ListView>(c.target));
                break;
            case Kind::SetCaption:
                SetCaption(static_cast<Caption>(c.target), c.text);
                break;
            case Kind::SetEditText:
                SetEditText(static_cast<EditBox>(c.target), c.text);
                break;
            case Kind::ButtonEnable:
                SetEnabled(static_cast<Button>(c.target), c.a != 0);
                break;
            case Kind::StatusBarSetText:
                StatusBarSetText(c.target, c.text);
                break;
            case Kind::Publish:
                Publish(std::move(c.publication));
                break;
        }
    }
    // The caller's vector is left empty; HandOver relies on this when it passes pending_.
    changes.clear();
}

// The delay for the first timed send is measured from construction.
WindowControls::WindowControls(MainWindow& window, const app::RunToken& token)
    : window_(&window), token_(token), lastHandOver_(CoarseNow()) {}

WindowControls::~WindowControls() {
    // Batches on their way refer to this object: they are applied (or dropped) before it goes.
    if (inFlight_.load(std::memory_order_acquire) == 0 || QThread::currentThread() == window_->thread())
        return;
    // A blocking empty call returns only after the window's thread has processed the batches
    // queued before it. It is skipped on the window's thread itself, where a blocking queued call
    // could never be served.
    RunOnWindowThread([] {});
}

void WindowControls::RunOnWindowThread(const std::function<void()>& work) {
    // Qt's queue orders the two threads already; the fences say so to the thread checker,
    // which cannot see inside Debian's Qt.
    handedOver_.fetch_add(1, std::memory_order_release);
    // Blocks the calling thread until `work` has run on the window's thread; callers never use it
    // from that thread.
    QMetaObject::invokeMethod(window_, work, Qt::BlockingQueuedConnection);
    handedOver_.load(std::memory_order_acquire);
}

void WindowControls::Queue(ControlChange change) {
    // A change counts its texts and views, or 1 when it has none. Example: a 300-text slice adds
    // 300, a caption change adds 1.
    pendingItems_ += std::max<size_t>(change.texts.size() + change.views.size(), 1);
    pending_.push_back(std::move(change));
    if (pendingItems_ >= kBatchChanges) Send();
}

bool WindowControls::Wanted() {
    // Checked on the window's thread: a newer run may have started (and prepared the lists)
    // since the batch was queued.
    if (!dropped_.load(std::memory_order_relaxed) && token_.Stale())
        dropped_.store(true, std::memory_order_relaxed);
    return !dropped_.load(std::memory_order_relaxed);
}

void WindowControls::Send() {
    lastHandOver_ = CoarseNow();
    // Every send, even one with nothing held, is where a superseded run learns it has been
    // superseded.
    if (dropped_.load(std::memory_order_acquire)) throw controls::Superseded{};
    if (pending_.empty()) return;
    // On the window's thread a queued batch would only run after this code returns, and past
    // kBatchesInFlight the worker must wait; both cases apply the changes synchronously instead.
    if (QThread::currentThread() == window_->thread() ||
        inFlight_.load(std::memory_order_acquire) >= kBatchesInFlight) {
        HandOver();
        return;
    }
    inFlight_.fetch_add(1, std::memory_order_relaxed);
    auto batch = std::make_shared<std::vector<ControlChange>>(std::move(pending_));
    // A moved-from vector is valid but unspecified, so it is cleared before being refilled.
    pending_.clear();
    pendingItems_ = 0;
    pending_.reserve(kBatchChanges);
    // The same fences as RunOnWindowThread's, for a batch that is not waited for.
    handedOver_.fetch_add(1, std::memory_order_release);
    QMetaObject::invokeMethod(
        window_,
        [this, batch] {
            handedOver_.load(std::memory_order_acquire);
            // A dropped batch is not applied, but its changes are still released here, on the
            // window's thread.
            if (Wanted()) static_cast<DirectControls&>(window_->controls()).Apply(*batch);
            batch->clear();
            // Decremented only after Apply, so the destructor and HandOver see the batch as
            // pending until its changes are in the widgets.
            inFlight_.fetch_sub(1, std::memory_order_release);
        },
        Qt::QueuedConnection);
}

void WindowControls::HandOver(const std::function<void(DirectControls&)>& read) {
    lastHandOver_ = CoarseNow();
    // Nothing held, nothing to read and no batch under way: there is nothing to wait for, and only
    // the superseded check remains.
    if (pending_.empty() && !read && inFlight_.load(std::memory_order_acquire) == 0) {
        if (dropped_.load(std::memory_order_acquire)) throw controls::Superseded{};
        return;
    }
    // `read` is captured by reference, which holds because the work runs while this call waits for
    // it.
    auto work = [this, &read] {
        handedOver_.load(std::memory_order_acquire);
        if (Wanted()) {
            DirectControls& direct = static_cast<DirectControls&>(window_->controls());
            direct.Apply(pending_);
            if (read) read(direct);
        }
        handedOver_.fetch_add(1, std::memory_order_release);
    };
    // A blocking queued call waits until earlier queued batches of this object have been applied,
    // so the read sees them too.
    if (QThread::currentThread() == window_->thread()) {
        work();
    } else {
        RunOnWindowThread(work);
    }
    // Apply already emptied pending_ when the batch was wanted; when it was not, the held changes
    // are discarded here.
    pending_.clear();
    pendingItems_ = 0;
    // Reads therefore either return the value read from the widgets or throw; their default
    // results are never returned for a stale run.
    if (dropped_.load(std::memory_order_acquire)) throw controls::Superseded{};
}

void WindowControls::ProcessPendingEvents() {
    // Sends only when kBatchDelay has passed since the last send or hand-over, which is why both
    // reset lastHandOver_.
    if (CoarseNow() - lastHandOver_ >= kBatchDelay) Send();
}

void WindowControls::Flush() {
    HandOver();
}

void WindowControls::ListBoxAdd(ListBox box, std::string_view text) {
    Queue({Kind::ListBoxAdd, Index(box), 0, 0, Text(text), {}});
}
void WindowControls::QueueRun(ControlChange::Kind kind, int target, int position,
                              std::span<const std::string_view> texts,
                              const std::shared_ptr<const void>& keeper) {
    // Slices hold at most kBatchChanges texts. Example: if kBatchChanges were 100, 250 texts would
    // become changes of 100, 100 and 50.
    for (size_t at = 0; at < texts.size(); at += kBatchChanges) {
        const auto slice = texts.subspan(at, std::min(kBatchChanges, texts.size() - at));
        ControlChange change{kind, target, position, 0, {}, {}};
        // With a keeper only views are stored and the caller's storage is kept alive by the shared
        // pointer; without one each text is copied into an owned Text.
        if (keeper) {
            change.views.assign(slice.begin(), slice.end());
            change.keeper = keeper;
        } else {
            change.texts.assign(slice.begin(), slice.end());
        }
        Queue(std::move(change));
        // A full slice goes over at once; a shorter one at the next beat at the latest.
        ProcessPendingEvents();
    }
}

void WindowControls::ListBoxAddEach(ListBox box, std::span<const std::string_view> texts,
                                    const std::shared_ptr<const void>& keeper) {
    QueueRun(Kind::ListBoxAdd, Index(box), 0, texts, keeper);
}

void WindowControls::ListViewInsertEach(ListView view, int position,
                                        std::span<const std::string_view> titles) {
    QueueRun(Kind::ListViewInsert, Index(view), position, titles);
}

void WindowControls::ListBoxClear(ListBox box) {
    Queue({Kind::ListBoxClear, Index(box), 0, 0, {}, {}});
}
void WindowControls::ListBoxSetCurrent(ListBox box, int index) {
    Queue({Kind::ListBoxSetCurrent, Index(box), index, 0, {}, {}});
}
void WindowControls::SetEnabled(ListBox box, bool enabled) {
    Queue({Kind::ListBoxEnable, Index(box), enabled ? 1 : 0, 0, {}, {}});
}
void WindowControls::ListViewInsert(ListView view, int position, std::string_view title) {
    Queue({Kind::ListViewInsert, Index(view), position, 0, Text(title), {}});
}
void WindowControls::ListViewSetItemText(ListView view, int row, int column, const Text& text) {
    Queue({Kind::ListViewSetItemText, Index(view), row, column, text, {}});
}
void WindowControls::ListViewClear(ListView view) {
    Queue({Kind::ListViewClear, Index(view), 0, 0, {}, {}});
}
void WindowControls::SetCaption(Caption caption, const Text& text) {
    Queue({Kind::SetCaption, Index(caption), 0, 0, text, {}});
}
void WindowControls::SetEditText(EditBox edit, const Text& text) {
    Queue({Kind::SetEditText, Index(edit), 0, 0, text, {}});
}
void WindowControls::SetEnabled(Button button, bool enabled) {
    Queue({Kind::ButtonEnable, Index(button), enabled ? 1 : 0, 0, {}, {}});
}
void WindowControls::StatusBarSetText(int part, const Text& text) {
    Queue({Kind::StatusBarSetText, part, 0, 0, text, {}});
}
void WindowControls::Publish(controls::Publication publication) {
    Queue({Kind::Publish, 0, 0, 0, {}, std::move(publication)});
}

// Reads hand the held changes over first, so they see everything this run did before.
int WindowControls::ListBoxCount(ListBox box) {
    int result = 0;
    // The lambda runs on the window's thread while this thread waits, so writing into the local
    // `result` is seen here when HandOver returns.
    HandOver([&](DirectControls& d) { result = d.ListBoxCount(box); });
    return result;
}
Text WindowControls::ListBoxItemText(ListBox box, int index) {
    Text result;
    HandOver([&](DirectControls& d) { result = d.ListBoxItemText(box, index); });
    return result;
}
int WindowControls::ListBoxSelectByText(ListBox box, const Text& text) {
    int result = controls::kNoItem;
    HandOver([&](DirectControls& d) { result = d.ListBoxSelectByText(box, text); });
    return result;
}
int WindowControls::ListBoxCurrent(ListBox box) {
    int result = controls::kNoItem;
    HandOver([&](DirectControls& d) { result = d.ListBoxCurrent(box); });
    return result;
}

Text WindowControls::ListBoxCurrentText(ListBox box) {
    Text result;
    HandOver([&](DirectControls& d) { result = d.ListBoxCurrentText(box); });
    return result;
}
std::vector<controls::Controls::Current> WindowControls::CurrentItems(std::span<const ListBox> boxes) {
    std::vector<Current> result;
    HandOver([&](DirectControls& d) { result = d.CurrentItems(boxes); });
    return result;
}
bool WindowControls::IsEnabled(ListBox box) {
    bool result = false;
    HandOver([&](DirectControls& d) { result = d.IsEnabled(box); });
    return result;
}
Text WindowControls::ListViewItemText(ListView view, int row, int column) {
    Text result;
    HandOver([&](DirectControls& d) { result = d.ListViewItemText(view, row, column); });
    return result;
}
int WindowControls::ListViewCount(ListView view) {
    int result = 0;
    HandOver([&](DirectControls& d) { result = d.ListViewCount(view); });
    return result;
}
std::vector<Text> WindowControls::ListViewColumn(ListView view, int column) {
    std::vector<Text> result;
    HandOver([&](DirectControls& d) { result = d.ListViewColumn(view, column); });
    return result;
}
Text WindowControls::CaptionText(Caption caption) {
    Text result;
    HandOver([&](DirectControls& d) { result = d.CaptionText(caption); });
    return result;
}
Text WindowControls::EditText(EditBox edit) {
    Text result;
    HandOver([&](DirectControls& d) { result = d.EditText(edit); });
    return result;
}
bool WindowControls::IsEnabled(Button button) {
    bool result = false;
    HandOver([&](DirectControls& d) { result = d.IsEnabled(button); });
    return result;
}
Text WindowControls::StatusBarText(int part) {
    Text result;
    HandOver([&](DirectControls& d) { result = d.StatusBarText(part); });
    return result;
}

}  // namespace tavro::gui
