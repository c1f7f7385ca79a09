#include "gui/shared/csv_file.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

#include "analysis/csv.h"
#include "gui/shared/display.h"

namespace tavro::gui {

namespace {

constexpr const char* kSettingsExportFolder = "export/folder";

// Why a write failed, in the user's words; a failure without words of ours names its number,
// never the system's English.
QString ReasonOf(int error) {
    if (const std::optional<std::string> words = analysis::WriteFailureInWords(error))
        return QString::fromStdString(*words);
    return QString("写入失败（系统错误 %1）").arg(error);
}

}  // namespace

QString WriteCsvFile(const QString& path, std::string_view csv) {
    QSaveFile file(path);
    // Unbuffered, so a write that fails says so at once: this Qt's commit() reports success
    // when its last buffered write failed, and would leave an empty file behind.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // Qt may not leave errno behind: the folder is looked at for the usual reasons.
        const QFileInfo folder(QFileInfo(path).absolutePath());
        if (!folder.exists()) return ReasonOf(ENOENT);
        if (!folder.isDir()) return ReasonOf(ENOTDIR);
        if (QFileInfo(path).isDir()) return ReasonOf(EISDIR);
        if (!folder.isWritable()) return ReasonOf(EACCES);
        return ReasonOf(errno);
    }
    const std::string_view bom = analysis::kUtf8ByteOrderMark;
    for (const std::string_view part : {bom, csv}) {
        errno = 0;
        if (file.write(part.data(), static_cast<qint64>(part.size())) != static_cast<qint64>(part.size()) ||
            file.error() != QFileDevice::NoError) {
            const QString error = ReasonOf(errno);
            file.cancelWriting();
            return error;
        }
    }
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const QString error = ReasonOf(errno);
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) return ReasonOf(errno);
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

QString ExportFolder() {
    const QString last = QSettings().value(kSettingsExportFolder).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

QString AskExportPath(QWidget* parent, const QString& name) {
    const QString path = QFileDialog::getSaveFileName(parent, "导出 CSV", QDir(ExportFolder()).filePath(name),
                                                      "CSV 文件 (*.csv)");
    // The next export starts where this one went.
    if (!path.isEmpty()) QSettings().setValue(kSettingsExportFolder, QFileInfo(path).absolutePath());
    return path;
}

}  // namespace tavro::gui
