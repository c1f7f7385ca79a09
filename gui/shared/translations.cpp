#include "gui/shared/translations.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tavro::gui {

void InstallQtTranslations(QApplication& application) {
    // Owned by the application: it lives as long as the texts it translates.
    auto* translator = new QTranslator(&application);
    if (translator->load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

}  // namespace tavro::gui
