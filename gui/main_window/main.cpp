#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "gui/main_window/main_window.h"
#include "gui/shared/translations.h"
#include "net/http_session.h"

// The program talks to the trading site's fixed hosts and reads no configuration at start (the
// market memory's settings only when the analysis window first opens, an export's folder when
// one is asked for).
int main(int argc, char** argv) {
    tavro::net::InitializeHttp();  // before any thread
    QApplication application(argc, argv);
    // Settings live in the program's own folder: ~/.config/tavro/tavro.conf.
    QCoreApplication::setOrganizationName(tavro::gui::kSettingsFolder);
    QCoreApplication::setApplicationName("tavro");
    tavro::gui::InstallQtTranslations(application);
    tavro::gui::MainWindow window;
    window.show();
    const int code = application.exec();
    // Refreshes already on their way into the history file are written first (a moment at
    // most); running actions are abandoned, and closing ends the program at once after that.
    window.SettleHistory();
    std::fflush(nullptr);
    std::_Exit(code);
}
