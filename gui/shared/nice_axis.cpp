/*
 * Fills category axes with tick labels computed by the analysis code, for values and for local
 * times. Each call removes every existing label, sets the start value, appends one label per tick
 * and then sets the range, so the same axis can be refilled any number of times.
 */
#include "gui/shared/nice_axis.h"

#include <QCategoryAxis>
#include <QDateTime>

namespace tavro::gui {
namespace {

void Clear(QCategoryAxis* axis) {
    for (const QString& label : axis->categoriesLabels())
        axis->remove(label);
}

}  // namespace

QCategoryAxis* NewLabelledAxis() {
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    return axis;
}

void ShowValueTicks(QCategoryAxis* axis, const analysis::ValueTicks& ticks, const QString& unit) {
    Clear(axis);
    axis->setStartValue(ticks.low);
    for (const double at : ticks.at())
        axis->append(QString::fromStdString(analysis::GroupedNumber(at, ticks.decimals)) + unit, at);
    axis->setRange(ticks.low, ticks.high);
}

void ShowTimeTicks(QCategoryAxis* axis, qint64 fromMs, qint64 toMs, int mostLabels) {
    Clear(axis);
    // The UTC offset at the range's start, in milliseconds, lets the ticks fall on whole local
    // clock steps; a change of offset inside the range is not taken into account.
    const qint64 offset = QDateTime::fromMSecsSinceEpoch(fromMs).offsetFromUtc() * 1000LL;
    const analysis::TimeTicks ticks = analysis::NiceTimeTicks(fromMs, toMs, offset, mostLabels);
    const QString format = ticks.label == analysis::TimeLabel::Day           ? "MM-dd"
                           : ticks.label == analysis::TimeLabel::DayAndClock ? "MM-dd HH:mm"
                                                                             : "HH:mm";
    axis->setStartValue(static_cast<qreal>(fromMs));
    for (const int64_t at : ticks.at)
        axis->append(QDateTime::fromMSecsSinceEpoch(at).toString(format), static_cast<qreal>(at));
    axis->setRange(static_cast<qreal>(fromMs), static_cast<qreal>(toMs));
}

}  // namespace tavro::gui
