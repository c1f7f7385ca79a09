/*
 * Shows the watchlist as a read-only, single-selection table with one row per schedule slot.
 * ShowRow fills a row from the slot and a short recent series: the latest median, its change since
 * the previous median and since a day earlier, new deals, the last refresh's outcome, a sparkline
 * of recent medians, and the alert in words, tinting the whole row once the alert has crossed.
 * FitColumns widens the columns to fit sample texts as well as current contents, so later values
 * do not overflow.
 */
#include "gui/history/watchlist_table.h"

#include <QDateTime>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "analysis/csv.h"
#include "analysis/price.h"
#include "deals/deals.h"
#include "gui/shared/display.h"

namespace tavro::gui {
namespace {

using std::chrono::system_clock;

// `kColumns` is the column count and sizes every per-column array below.
enum Column { kMarket, kEvery, kMedian, kSinceLast, kSince24h, kNewDeals, kLast, kTrend, kAlert, kColumns };
constexpr const char* kHeaders[kColumns] = {"市场",   "间隔",     "中位单价", "较上次", "较 24 小时前",
                                            "新成交", "上次刷新", "走势",     "提醒"};
// What each column may come to hold, for its width.
constexpr const char* kColumnSamples[kColumns] = {"",
                                                  "每 15 分钟",
                                                  "1元=99.99金",
                                                  "+10.0%",
                                                  "+10.0%",
                                                  "9,999",
                                                  "12-31 23:59 成功",
                                                  "",
                                                  "中位单价 便宜于 1元=99.99金"};
constexpr int kColumnPadding = 16;
constexpr int kMinimumHeight = 90;
constexpr size_t kSparkPoints = 24;
constexpr QSize kSparkSize{96, 18};
constexpr auto kDay = std::chrono::hours(24);
const QColor kCrossed(255, 228, 196);
const QColor kSparkLine(40, 90, 160);

qint64 Msecs(system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// A price in the site's terms as the analysis window writes it (a price under a fen keeps its
// digits rather than showing as 0).
QString SitePrice(double value, analysis::PriceForm form, std::string_view unit) {
    if (form == analysis::PriceForm::Unrecognised) return Utf8(analysis::PlainNumber(value));
    return Display(analysis::FormatPrice(form, value, unit));
}

// + is dearer, whichever way the site writes the price.
QString Change(analysis::PriceForm form, double now, double then) {
    const std::optional<double> percent = analysis::DearerPercent(form, then, now);
    if (!percent) return "—";
    // One decimal with a sign: 5.04 shows as "+5.0%", and a negative value carries its own minus.
    return QString("%1%2%").arg(*percent >= 0 ? "+" : "").arg(*percent, 0, 'f', 1);
}

// The last medians as a line from the lowest to the highest of them: a trend one can read,
// whatever the level. Empty for fewer than two.
QPixmap Sparkline(const std::vector<double>& medians) {
    // With a one-pixel margin on a 96 × 18 pixmap, medians {10, 12, 11} give span 2 and points (1,
    // 17), (48, 1), (95, 9); equal medians draw a flat line at mid-height, y = 9.
    if (medians.size() < 2) return {};
    QPixmap pixmap(kSparkSize);
    pixmap.fill(Qt::transparent);
    const auto [low, high] = std::minmax_element(medians.begin(), medians.end());
    const qreal span = *high > *low ? *high - *low : 1;
    const qreal width = kSparkSize.width() - 2;
    const qreal height = kSparkSize.height() - 2;
    QPolygonF line;
    for (size_t i = 0; i < medians.size(); ++i) {
        const qreal x = 1 + width * static_cast<qreal>(i) / static_cast<qreal>(medians.size() - 1);
        const qreal y = *high > *low ? 1 + height * (1 - (medians[i] - *low) / span) : 1 + height / 2;
        line << QPointF(x, y);
    }
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kSparkLine, 1.5));
    painter.drawPolyline(line);
    return pixmap;
}

QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // Selectable and enabled but not editable.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}  // namespace

WatchlistTable::WatchlistTable(QWidget* parent) : QTableWidget(0, kColumns, parent) {
    setObjectName("关注列表");
    setAccessibleName("关注列表");
    for (int c = 0; c < kColumns; ++c)
        setHorizontalHeaderItem(c, new QTableWidgetItem(kHeaders[c]));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setStretchLastSection(true);
    setMinimumHeight(kMinimumHeight);
}

// Starts from the contents' widths and only ever widens: each column gets the larger of its
// current width and its sample plus padding.
void WatchlistTable::FitColumns() {
    resizeColumnsToContents();
    const QFontMetrics metrics(font());
    for (int c = 0; c < kColumns; ++c) {
        const int sample = c == kTrend ? kSparkSize.width() : metrics.horizontalAdvance(kColumnSamples[c]);
        setColumnWidth(c, std::max(columnWidth(c), sample + kColumnPadding));
    }
}

void WatchlistTable::ShowRow(int row, const history::Schedule::Slot& slot, const history::Series& recent,
                             bool refreshing, system_clock::time_point now) {
    const history::WatchEntry& entry = slot.entry;
    const history::SeriesPoint* last = nullptr;
    const history::SeriesPoint* previous = nullptr;
    const history::SeriesPoint* dayAgo = nullptr;
    std::vector<double> medians;
    // Only points with a median count; `dayAgo` ends as the latest such point at least 24 hours
    // old, and `previous` as the one just before `last`.
    for (const history::SeriesPoint& p : recent.points) {
        if (!p.median) continue;
        if (p.at <= now - kDay) dayAgo = &p;
        previous = last;
        last = &p;
        medians.push_back(*p.median);
    }
    // Keeps only the newest kSparkPoints medians for the sparkline.
    if (medians.size() > kSparkPoints) medians.erase(medians.begin(), medians.end() - kSparkPoints);
    // The newest point regardless of median, so the refresh state and new deals reflect the latest
    // attempt even when it has no median.
    const history::SeriesPoint* newest = recent.points.empty() ? nullptr : &recent.points.back();
    QString state = refreshing ? "正在刷新…" : "—";
    if (!refreshing && newest) {
        const QString at = QDateTime::fromMSecsSinceEpoch(Msecs(newest->at)).toString("MM-dd HH:mm");
        state = newest->ok ? at + " 成功" : at + " 失败：" + Display(newest->failure);
    }
    QString alert = "—";
    if (entry.alert) {
        alert = Utf8(history::Describe(*entry.alert, recent.form, Display(recent.unit).toStdString()));
        if (entry.alertCrossed) alert = "⚠ 已触发：" + alert;
    }
    // A list longer than its intervals allow says what it achieves instead.
    const QString every = slot.late()
                              ? QString("每 %1 分钟（实际约 %2 分钟）")
                                    .arg(entry.every.count())
                                    .arg(std::chrono::round<std::chrono::minutes>(slot.achieved).count())
                              : QString("每 %1 分钟").arg(entry.every.count());
    const QString cells[kColumns] = {
        Display(deals::MarketName(entry.market)),
        every,
        last ? SitePrice(*last->median, recent.form, recent.unit) : "—",
        last && previous ? Change(recent.form, *last->median, *previous->median) : "—",
        last && dayAgo ? Change(recent.form, *last->median, *dayAgo->median) : "—",
        newest && newest->newDeals ? GroupThousands(QString::number(*newest->newDeals)) : "—",
        state,
        medians.size() < 2 ? "—" : "",
        alert,
    };
    // Every cell is replaced on each call, so a row whose alert is no longer crossed loses its
    // tint.
    for (int c = 0; c < kColumns; ++c) {
        QTableWidgetItem* item = Cell(cells[c]);
        if (entry.alertCrossed) item->setBackground(kCrossed);
        // The trend cell carries no text when it has a sparkline; the pixmap is set as its
        // decoration.
        if (c == kTrend) item->setData(Qt::DecorationRole, Sparkline(medians));
        setItem(row, c, item);
    }
}

}  // namespace tavro::gui
