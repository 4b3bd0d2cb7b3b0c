#include "vexa/shared/widgets/desktop_dialogs.h"

#include <QClipboard>
#include <QCoroTask>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QSaveFile>

#include "vexa/core/platform/local_paths.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/one_shot.h"

namespace vexa {

namespace {

struct DialogSpec {
  QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
  QFileDialog::FileMode mode = QFileDialog::ExistingFile;
  QStringList filters;
  std::optional<QString> confirm;
  std::optional<QString> folder;
  std::optional<QString> suggested;
};

QCoro::Task<std::optional<QString>> ask(QWidget* parent, DialogSpec spec) {
  auto* dialog = new QFileDialog(parent);
  dialog->setObjectName(QStringLiteral("desktop-file-dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(spec.accept);
  dialog->setFileMode(spec.mode);
  if (spec.mode == QFileDialog::Directory) dialog->setOption(QFileDialog::ShowDirsOnly);
  if (!spec.filters.isEmpty()) dialog->setNameFilters(spec.filters);
  if (spec.confirm) dialog->setLabelText(QFileDialog::Accept, *spec.confirm);
  if (spec.folder) dialog->setDirectory(*spec.folder);
  if (spec.suggested) dialog->selectFile(*spec.suggested);
  OneShot<std::optional<QString>> chosen;
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, chosen](int result) mutable {
    const QStringList files = dialog->selectedFiles();
    if (result == QDialog::Accepted && !files.isEmpty()) {
      chosen.complete(files.constFirst());
    } else {
      chosen.complete(std::nullopt);
    }
  });
  dialog->open();
  co_return co_await chosen;
}

std::optional<QString> existingFolder(const QString& name) {
  const std::optional<QString> home = LocalPaths::home();
  if (!home) return std::nullopt;
  const QString folder = *home + QLatin1Char('/') + name;
  return QDir(folder).exists() ? std::optional<QString>(folder) : std::nullopt;
}

const QString kJson = QStringLiteral("JSON (*.json)");

}  // namespace

QString homeRelative(const QString& chosen, const std::optional<QString>& home) {
  if (!home || home->isEmpty()) return chosen;
  const QString prefix = home->endsWith(QLatin1Char('/')) ? *home : *home + QLatin1Char('/');
  if (!chosen.startsWith(prefix)) return chosen;
  return QStringLiteral("~/") + chosen.mid(prefix.size());
}

void writeFileFlushed(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    throw FileSystemError(QStringLiteral("Could not save the image: ") + file.errorString(), path);
  }
}

QCoro::Task<std::optional<QString>> pickFolder(QWidget* parent, QString label) {
  DialogSpec spec;
  spec.mode = QFileDialog::Directory;
  spec.confirm = label;
  co_return co_await ask(parent, spec);
}

QCoro::Task<std::optional<QString>> pickRepositoryFolder(QWidget* parent) {
  const QString label = QStringLiteral("Open repository");
  co_return co_await pickFolder(parent, label);
}

QCoro::Task<std::optional<QString>> pickJsonFile(QWidget* parent) {
  DialogSpec spec;
  spec.filters = QStringList{kJson};
  co_return co_await ask(parent, spec);
}

QCoro::Task<std::optional<QString>> pickJsonSaveFile(QWidget* parent, QString suggestedName) {
  DialogSpec spec;
  spec.accept = QFileDialog::AcceptSave;
  spec.mode = QFileDialog::AnyFile;
  spec.filters = QStringList{kJson};
  spec.suggested = suggestedName;
  co_return co_await ask(parent, spec);
}

QCoro::Task<std::optional<QString>> pickPaletteFile(QWidget* parent) {
  DialogSpec spec;
  spec.filters = QStringList{QStringLiteral("Palette (*.json *.orvel)")};
  co_return co_await ask(parent, spec);
}

QCoro::Task<std::optional<QString>> pickSshKeyFile(QWidget* parent) {
  DialogSpec spec;
  spec.confirm = QStringLiteral("Choose");
  spec.folder = existingFolder(QStringLiteral(".ssh"));
  const std::optional<QString> chosen = co_await ask(parent, spec);
  if (!chosen) co_return std::nullopt;
  co_return homeRelative(*chosen, LocalPaths::home());
}

QCoro::Task<std::optional<QString>> saveImageFile(QWidget* parent, QByteArray bytes, QString suggestedName) {
  DialogSpec spec;
  spec.accept = QFileDialog::AcceptSave;
  spec.mode = QFileDialog::AnyFile;
  spec.confirm = QStringLiteral("Save");
  spec.folder = existingFolder(QStringLiteral("Downloads"));
  spec.suggested = suggestedName;
  const std::optional<QString> chosen = co_await ask(parent, spec);
  if (!chosen) co_return std::nullopt;
  writeFileFlushed(*chosen, bytes);
  co_return chosen;
}

void copyFormattedText(const QString& text, const QString& formatted) {
  auto* data = new QMimeData;
  data->setText(text);
  if (!formatted.isEmpty()) data->setHtml(formatted);
  QGuiApplication::clipboard()->setMimeData(data);
}

}  // namespace vexa
