#pragma once

#include <QString>
#include <QWidget>
#include <string_view>

namespace tavro::gui {

// Writes UTF-8 CSV with the byte-order mark to `path` through a temporary file beside it,
// renamed only once everything is written: never a partial file. Returns why it failed, or
// the empty string.
QString WriteCsvFile(const QString& path, std::string_view csv);

// Asks where to export, offering `name` in the user's documents; the empty string when the
// user chose nothing.
QString AskExportPath(QWidget* parent, const QString& name);

}  // namespace tavro::gui
