#include "gui/shared/csv_file.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

#include "analysis/csv.h"
#include "gui/shared/display.h"

namespace tavro::gui {

namespace {

// Why a write failed: the user's words where there are some, else the system's, but never
// Qt's "Unknown error".
QString ReasonOf(int error, const QString& fallback) {
    if (const std::optional<std::string> words = analysis::WriteFailureInWords(error))
        return QString::fromStdString(*words);
    return fallback.isEmpty() || fallback == "Unknown error" ? QString::fromLocal8Bit(std::strerror(error))
                                                             : fallback;
}

}  // namespace

QString WriteCsvFile(const QString& path, std::string_view csv) {
    QSaveFile file(path);
    // Unbuffered, so a write that fails says so at once: this Qt's commit() reports success
    // when its last buffered write failed, and would leave an empty file behind.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return ReasonOf(errno, file.errorString());
    const std::string_view bom = analysis::kUtf8ByteOrderMark;
    for (const std::string_view part : {bom, csv}) {
        errno = 0;
        if (file.write(part.data(), static_cast<qint64>(part.size())) != static_cast<qint64>(part.size()) ||
            file.error() != QFileDevice::NoError) {
            const QString error = ReasonOf(errno, file.errorString());
            file.cancelWriting();
            return error;
        }
    }
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const QString error = ReasonOf(errno, file.errorString());
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) return ReasonOf(errno, file.errorString());
    // Trust the file, not the report: what stands on disk is all of it.
    const qint64 expected = static_cast<qint64>(bom.size() + csv.size());
    if (QFileInfo(path).size() != expected) {
        QFile::remove(path);
        return "文件未能完整写入";
    }
    return {};
}

QString ExportFileName(const QStringList& parts) {
    QStringList cleaned;
    for (const QString& part : parts)
        cleaned << FileNamePart(part);
    return cleaned.join('-') + ".csv";
}

QString AskExportPath(QWidget* parent, const QString& name) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    return QFileDialog::getSaveFileName(parent, "导出 CSV", QDir(folder).filePath(name), "CSV 文件 (*.csv)");
}

}  // namespace tavro::gui
