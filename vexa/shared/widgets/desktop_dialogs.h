#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class QWidget;

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

// The file and folder dialogs of the desktop actions; each gives the chosen path, or absent when
// the user cancels.
QCoro::Task<std::optional<QString>> pickFolder(QWidget* parent, QString label);
QCoro::Task<std::optional<QString>> pickRepositoryFolder(QWidget* parent);
QCoro::Task<std::optional<QString>> pickJsonFile(QWidget* parent);
QCoro::Task<std::optional<QString>> pickJsonSaveFile(QWidget* parent, QString suggestedName);
QCoro::Task<std::optional<QString>> pickPaletteFile(QWidget* parent);
// Starts in ~/.ssh when it exists; a choice inside the home folder comes back as "~/…".
QCoro::Task<std::optional<QString>> pickSshKeyFile(QWidget* parent);
// Starts in ~/Downloads when it exists; writes the bytes to the chosen file, flushed, and gives its path.
QCoro::Task<std::optional<QString>> saveImageFile(QWidget* parent, QByteArray bytes, QString suggestedName);
// Plain text on the clipboard (with the formatted form as HTML where given).
void copyFormattedText(const QString& text, const QString& formatted = {});

// The "~/" form of a path inside the home folder; other paths unchanged.
QString homeRelative(const QString& chosen, const std::optional<QString>& home);
// Replaces the file with the bytes, flushed to disk; FileSystemError when that fails.
void writeFileFlushed(const QString& path, const QByteArray& bytes);

}  // namespace vexa
