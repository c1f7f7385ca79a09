/*
 * Saves CSV exports and asks where to put them. WriteCsvFile returns an empty string on success
 * and the error text otherwise.
 */
#include "app/window/csv_file.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>
#include <QStandardPaths>

#include "analysis/csv.h"

namespace tavro::gui {

QString WriteCsvFile(const QString& path, std::string_view csv) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    const std::string_view bom = analysis::kUtf8ByteOrderMark;
    // The UTF-8 byte order mark goes before the CSV text. QSaveFile replaces the target only on
    // commit, so a cancelled write leaves any existing file as it was.
    for (const std::string_view part : {bom, csv}) {
        if (file.write(part.data(), static_cast<qint64>(part.size())) != static_cast<qint64>(part.size())) {
            const QString error = file.errorString();
            file.cancelWriting();
            return error;
        }
    }
    if (!file.commit()) return file.errorString();
    return {};
}

QString AskExportPath(QWidget* parent, const QString& name) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    return QFileDialog::getSaveFileName(parent, "导出 CSV", QDir(folder).filePath(name), "CSV 文件 (*.csv)");
}

}  // namespace tavro::gui
