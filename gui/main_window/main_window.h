#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeView>
#include <QUrl>
#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>

#include "gui/main_window/list_models.h"
#ifndef Q_MOC_RUN  // moc reads no further than it must; the controls have Chinese names
#include "app/action_runner.h"
#include "app/events.h"
#include "controls/buttons.h"
#include "controls/controls.h"
#include "history/store.h"
#endif

namespace tavro::gui {

using app::Action;
class AnalysisWindow;
class DirectControls;
struct Form;

// What the program fixes and a test or the demo may change.
struct WindowConfig {
    net::SiteHosts site = net::kTavroSite;
    net::FetchLimits limits;
    // Opens a URL in the user's browser; called on the window's thread. Empty: the desktop's
    // browser, a failure to start it said in the status bar.
    std::function<void(const scrape::Text& url)> openInBrowser;
    // How the desktop is asked to open a URL (tests stand in for a desktop without a browser).
    std::function<bool(const QUrl& url)> openOnDesktop;
    // The market memory's file until the user chooses another: the demo keeps its own.
    std::filesystem::path historyFile = history::DefaultPath();
};

// The URL the desktop's browser is given: the site's bytes, percent-encoded where needed.
QUrl DesktopUrl(const scrape::Text& url);

// A list box: unsorted, one selection at most, items of uniform size. Only the left button
// selects, and a list with items never loses its current item to a Ctrl+click.
class ListBoxWidget : public QListView {
    Q_OBJECT
  public:
    ListBoxWidget(const QString& name, bool checkable, QWidget* parent);
    TextListModel& items() { return model_; }
    int CurrentRow() const;
    void SetCurrentRow(int row);  // clamped; negative: none. Raises no itemSelected.

  signals:
    void itemSelected();  // only for a selection the user made
    void rightButtonReleased(const QPoint& globalPos);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The Menu key and Shift+F10 pop the menu up at the current item, as a right click would.
    void contextMenuEvent(QContextMenuEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

  private:
    TextListModel model_;
    bool programmatic_ = false;
};

// A report-style list view.
class ReportView : public QTreeView {
    Q_OBJECT
  public:
    ReportView(const QString& name, const QStringList& headers, const std::vector<int>& widths,
               QWidget* parent);
    RowsModel& rows() { return model_; }

  private:
    RowsModel model_;
};

class MainWindow : public QWidget {
    Q_OBJECT
  public:
    explicit MainWindow(WindowConfig config = {});
    ~MainWindow() override;
    // Waits (a few seconds at most) until what the market memory was given is in its file.
    void SettleHistory();

    // The controls as the window's own thread sees them.
    controls::Controls& controls();
    app::ActionRunner& runner() { return *runner_; }
    const WindowConfig& config() const { return config_; }

    ListBoxWidget* listBox(controls::ListBox box) const { return listBoxes_[static_cast<size_t>(box)]; }
    ReportView* listView(controls::ListView view) const { return listViews_[static_cast<size_t>(view)]; }
    QLabel* captionLabel(controls::Caption caption) const;  // null for the group box 分组框3
    QGroupBox* dealGroup() const;
    QLineEdit* editBox(controls::EditBox edit) const { return edits_[static_cast<size_t>(edit)]; }
    QPushButton* button(controls::Button b) const { return buttons_[static_cast<size_t>(b)]; }
    QLabel* statusPart() const;
    QMenu* dealMenu() const;
    QMenu* hotGameMenu() const;

    void Handle(app::Event event);

    // What an action published: kept for the analysis window, which follows it.
    void Show(controls::Publication publication);
    const analysis::SnapshotPtr& latestDeals() const { return latestDeals_; }
    const analysis::ComparisonPtr& latestComparison() const { return latestComparison_; }
    const analysis::RankingPtr& latestRanking() const { return latestRanking_; }
    // Opens (or brings up) the one analysis window; null until it was first opened.
    void OpenAnalysis();
    // Selects the server of that key in 服 (when it is still listed) and runs the deal query.
    QString QueryServer(const analysis::Comparison& comparison, const scrape::Text& serverKey);
    AnalysisWindow* analysisWindow() const { return analysis_; }
    QPushButton* analysisButton() const { return analysisButton_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void BuildControls();
    void WireEvents();
    void SetKeyboardPath();
    void PopUp(QMenu* menu, const QPoint& globalPos);

    WindowConfig config_;

    std::unique_ptr<Form> form_;

    std::array<ListBoxWidget*, controls::kCountOf<controls::ListBox>> listBoxes_{};
    std::array<ReportView*, controls::kCountOf<controls::ListView>> listViews_{};
    std::array<QLabel*, controls::kCountOf<controls::Caption>> labels_{};
    std::array<QLineEdit*, controls::kCountOf<controls::EditBox>> edits_{};
    std::array<QPushButton*, controls::kCountOf<controls::Button>> buttons_{};

    std::unique_ptr<DirectControls> direct_;
    std::unique_ptr<app::ActionRunner> runner_;
    std::unique_ptr<app::EventContext> events_;
    bool placed_ = false;
    analysis::SnapshotPtr latestDeals_;
    analysis::ComparisonPtr latestComparison_;
    analysis::RankingPtr latestRanking_;
    AnalysisWindow* analysis_ = nullptr;
    QPushButton* analysisButton_ = nullptr;
};

}  // namespace tavro::gui
