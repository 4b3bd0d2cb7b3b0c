#include "vexa/core/workspaces/catalog_json.h"

#include "vexa_chat/src/base/failure.h"

namespace vexa::catalog {

void fail(const char* record, const char* key) {
  throw FormatError(QStringLiteral("Invalid %1: \"%2\" is missing or of the wrong type")
                        .arg(QLatin1String(record), QLatin1String(key)));
}

const Json& requireObject(const Json& value, const char* record) {
  if (!value.is_object()) {
    throw FormatError(QStringLiteral("Invalid %1: not an object").arg(QLatin1String(record)));
  }
  return value;
}

QString requireString(const Json& object, const char* key, const char* record) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) fail(record, key);
  return fromStd(it->get<std::string>());
}

std::optional<QString> optionalString(const Json& object, const char* key, const char* record) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) fail(record, key);
  return fromStd(it->get<std::string>());
}

Json optionalText(const std::optional<QString>& text) {
  return text ? Json(*text) : Json(nullptr);
}

}  // namespace vexa::catalog
