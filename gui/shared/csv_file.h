#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <string_view>

namespace tavro::gui {

// Writes UTF-8 CSV with the byte-order mark to `path` through a temporary file beside it,
// renamed only once everything is written: never a partial file. Returns why it failed, or
// the empty string.
QString WriteCsvFile(const QString& path, std::string_view csv);

// A CSV file's name from its parts (site names among them), each cleaned as FileNamePart
// cleans it, so no "/" or ".." of the site's reaches the dialog: "a-b-c.csv".
QString ExportFileName(const QStringList& parts);

// Where the export dialog starts: the folder of the last export, else the user's documents
// when they exist, else home.
QString ExportFolder();

// Asks where to export, offering `name` in ExportFolder(); the empty string when the user
// chose nothing. The folder chosen is remembered for the next export.
QString AskExportPath(QWidget* parent, const QString& name);

}  // namespace tavro::gui
