#pragma once

// Axes labelled for people: values on 1-2-5 steps with thousands grouped, times on whole clock
// steps over exactly the range asked for. Both are category axes, whose labels stand where
// the ticks say rather than where equal divisions of the range happen to fall.

#include <QString>
#include <QtGlobal>

#include "analysis/axes.h"

class QCategoryAxis;

namespace tavro::gui {

// The axis spans the ticks' range, a label at each tick; `unit` follows each label.
void ShowValueTicks(QCategoryAxis* axis, const analysis::ValueTicks& ticks, const QString& unit = {});

// The axis spans exactly [fromMs, toMs], labelled at whole clock steps (local time).
void ShowTimeTicks(QCategoryAxis* axis, qint64 fromMs, qint64 toMs, int mostLabels);

// A category axis ready for either: labels on the values, not between them.
QCategoryAxis* NewLabelledAxis();

}  // namespace tavro::gui
