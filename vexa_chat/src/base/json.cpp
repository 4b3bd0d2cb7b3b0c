#include "vexa_chat/src/base/json.h"

#include "vexa_chat/src/base/failure.h"

namespace vexa {

Json parseJson(const QByteArray& utf8) {
  try {
    return Json::parse(utf8.constData(), utf8.constData() + utf8.size());
  } catch (const Json::exception& error) {
    throw FormatError(QString::fromUtf8(error.what()));
  }
}

Json parseJson(const QString& text) { return parseJson(text.toUtf8()); }

QByteArray dumpJson(const Json& value) {
  const std::string text = value.dump();
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QString dumpJsonText(const Json& value) { return QString::fromStdString(value.dump()); }

std::optional<QString> jsonString(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

std::optional<long long> jsonInt(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<long long>();
}

std::optional<bool> jsonBool(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

}  // namespace vexa
