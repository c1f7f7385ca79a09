#pragma once

#include <QWidget>

namespace tavro::gui {

// Enter (or the keypad's) on a focused push button below `root` presses it, as Space does;
// outside a dialog Qt's buttons ignore it.
void PressButtonsOnEnter(QWidget* root);

}  // namespace tavro::gui
