#pragma once

#include <QApplication>

namespace tavro::gui {

// The folder (the organisation, to Qt) the program's and the demo's settings live in.
inline constexpr const char* kSettingsFolder = "tavro";

// Qt's own translations (its file dialog, standard buttons, context menus) for the user's
// language, from where Qt keeps them; nothing of the program's is read.
void InstallQtTranslations(QApplication& application);

}  // namespace tavro::gui
