#include "vexa/core/preview/preview_stores.h"

#include <QRegularExpression>

#include "vexa/core/platform/local_paths.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/base/tokens.h"

namespace vexa {

bool PreviewStores::isId(const QString& text) {
  static const QRegularExpression form(QStringLiteral(
      "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\z"));
  return form.match(text).hasMatch();
}

PreviewStores PreviewStores::fromJson(const Json& value) {
  PreviewStores stores;
  if (!value.is_object()) return stores;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const QString path = fromStd(it.key());
    if (!LocalPaths::isAbsolute(path) || !it->is_string()) continue;
    const QString id = fromStd(it->get<std::string>());
    if (isId(id)) stores.ids_.append({path, id});
  }
  return stores;
}

Json PreviewStores::toJson() const {
  Json json = Json::object();
  for (const auto& [path, id] : ids_) json[toStd(path)] = id;
  return json;
}

std::optional<QString> PreviewStores::of(const QString& path) const {
  for (const auto& [stored, id] : ids_) {
    if (LocalPaths::same(stored, path)) return id;
  }
  return std::nullopt;
}

PreviewStores PreviewStores::put(const QString& path, const QString& id) const {
  PreviewStores next;
  for (const Entry& entry : ids_) {
    if (entry.first != path && !LocalPaths::same(entry.first, path)) next.ids_.append(entry);
  }
  next.ids_.append({path, id});
  return next;
}

PreviewStores PreviewStores::without(const QString& path) const {
  PreviewStores next;
  for (const Entry& entry : ids_) {
    if (!LocalPaths::within(path, entry.first)) next.ids_.append(entry);
  }
  return next;
}

QString PreviewStores::newId() {
  QByteArray bytes = randomBytes(16);
  bytes[6] = char((quint8(bytes[6]) & 0x0F) | 0x40);
  bytes[8] = char((quint8(bytes[8]) & 0x3F) | 0x80);
  const QString hex = QString::fromLatin1(bytes.toHex());
  return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) +
         u'-' + hex.mid(20);
}

}  // namespace vexa
