#pragma once

// The watchlist as a table, one row a market: its interval (and the one achieved when the
// list is longer than its intervals allow), the last median in the site's terms, its change
// (+ dearer), the new deals, the last refresh, a sparkline and the alert.

#include <QTableWidget>
#include <chrono>

#ifndef Q_MOC_RUN
#include "history/schedule.h"
#endif

namespace tavro::gui {

class WatchlistTable : public QTableWidget {
    Q_OBJECT
  public:
    explicit WatchlistTable(QWidget* parent = nullptr);

    // A market's row from its place in the schedule and its refreshes of the last day or so.
    void ShowRow(int row, const history::Schedule::Slot& slot, const history::Series& recent, bool refreshing,
                 std::chrono::system_clock::time_point now);
    // Widths for what the columns will hold, not only what they hold now. Called when the
    // list first has rows and when the first prices are in, never for a refresh.
    void FitColumns();

    // How far back a row's figures look: a day, and a little more for "24 hours ago".
    static constexpr std::chrono::hours kRecent{25};
};

}  // namespace tavro::gui
