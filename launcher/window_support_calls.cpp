#include "launcher/window_support_calls.h"

#include <QVariantList>

#include "launcher/clipboard_png.h"
#include "launcher/freedesktop_trash.h"
#include "launcher/open_file_users.h"

namespace vexa {

QString readAbsolutePathArgument(const QVariant& argument) {
  if (argument.typeId() != QMetaType::QString) return {};
  const QString text = argument.toString();
  // A NUL would cut the path short on its way to the system; a lone surrogate has no bytes.
  if (text.isEmpty() || !text.startsWith(QLatin1Char('/')) || text.contains(QChar(0)) ||
      !QStringView(text).isValidUtf16()) {
    return {};
  }
  QString path;
  path.reserve(text.size());
  for (const QChar c : text) {
    if (c == QLatin1Char('/') && path.endsWith(QLatin1Char('/'))) continue;
    path += c;
  }
  if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path;
}

WindowSupportReply handleWindowSupportCall(const QString& method, const QVariant& argument) {
  if (method == QLatin1String("copyImagePng")) {
    if (argument.typeId() != QMetaType::QByteArray || !writeClipboardPng(argument.toByteArray())) {
      return WindowSupportReply::error(QStringLiteral("invalid_image"),
                                       QStringLiteral("Not a PNG image"));
    }
    return WindowSupportReply::success();
  }
  if (method == QLatin1String("readImagePng")) {
    const std::optional<QByteArray> png = readClipboardPng();
    return WindowSupportReply::success(png ? QVariant(*png) : QVariant());
  }
  const bool trash = method == QLatin1String("trashItem");
  if (!trash && method != QLatin1String("processesUsingFile")) {
    return WindowSupportReply::notImplemented();
  }

  const QString path = readAbsolutePathArgument(argument);
  if (path.isEmpty()) {
    return WindowSupportReply::error(QStringLiteral("invalid_path"),
                                     QStringLiteral("Not an absolute path"));
  }
  QString error;
  if (trash) {
    const std::optional<QString> moved = moveToTrash(path, &error);
    if (!moved) return WindowSupportReply::error(QStringLiteral("trash_failed"), error);
    return WindowSupportReply::success(*moved);
  }
  const std::optional<QList<qint64>> holders = processesUsingFile(path, &error);
  if (!holders) return WindowSupportReply::error(QStringLiteral("open_files_failed"), error);
  QVariantList ids;
  for (const qint64 id : *holders) ids << QVariant(id);
  return WindowSupportReply::success(ids);
}

}  // namespace vexa
