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

struct DialogSetup {
  QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
  QFileDialog::FileMode mode = QFileDialog::ExistingFile;
  QStringList filters;
  std::optional<QString> confirm;
  std::optional<QString> folder;
  std::optional<QString> suggested;
};

QCoro::Task<std::optional<QString>> ask(QWidget* parent, DialogSetup setup) {
  auto* dialog = new QFileDialog(parent);
  dialog->setObjectName(QStringLiteral("desktop-file-dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(setup.accept);
  dialog->setFileMode(setup.mode);
  if (setup.mode == QFileDialog::Directory) dialog->setOption(QFileDialog::ShowDirsOnly);
  if (!setup.filters.isEmpty()) dialog->setNameFilters(setup.filters);
  if (setup.confirm) dialog->setLabelText(QFileDialog::Accept, *setup.confirm);
  if (setup.folder) dialog->setDirectory(*setup.folder);
  if (setup.suggested) dialog->selectFile(*setup.suggested);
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
  DialogSetup setup;
  setup.mode = QFileDialog::Directory;
  setup.confirm = label;
  co_return co_await ask(parent, setup);
}

QCoro::Task<std::optional<QString>> pickRepositoryFolder(QWidget* parent) {
  const QString label = QStringLiteral("Open repository");
  co_return co_await pickFolder(parent, label);
}

QCoro::Task<std::optional<QString>> pickJsonFile(QWidget* parent) {
  DialogSetup setup;
  setup.filters = QStringList{kJson};
  co_return co_await ask(parent, setup);
}

QCoro::Task<std::optional<QString>> pickJsonSaveFile(QWidget* parent, QString suggestedName) {
  DialogSetup setup;
  setup.accept = QFileDialog::AcceptSave;
  setup.mode = QFileDialog::AnyFile;
  setup.filters = QStringList{kJson};
  setup.suggested = suggestedName;
  co_return co_await ask(parent, setup);
}

QCoro::Task<std::optional<QString>> pickPaletteFile(QWidget* parent) {
  DialogSetup setup;
  setup.filters = QStringList{QStringLiteral("Palette (*.json *.orvel)")};
  co_return co_await ask(parent, setup);
}

QCoro::Task<std::optional<QString>> pickSshKeyFile(QWidget* parent) {
  DialogSetup setup;
  setup.confirm = QStringLiteral("Choose");
  setup.folder = existingFolder(QStringLiteral(".ssh"));
  const std::optional<QString> chosen = co_await ask(parent, setup);
  if (!chosen) co_return std::nullopt;
  co_return homeRelative(*chosen, LocalPaths::home());
}

QCoro::Task<std::optional<QString>> saveImageFile(QWidget* parent, QByteArray bytes, QString suggestedName) {
  DialogSetup setup;
  setup.accept = QFileDialog::AcceptSave;
  setup.mode = QFileDialog::AnyFile;
  setup.confirm = QStringLiteral("Save");
  setup.folder = existingFolder(QStringLiteral("Downloads"));
  setup.suggested = suggestedName;
  const std::optional<QString> chosen = co_await ask(parent, setup);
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
