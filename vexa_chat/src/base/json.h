#pragma once

// Ordered JSON (members keep the order they were written in; integers are told from fractions)
// with helpers to and from Qt text. Heavy header: include it in .cpp files, not in widely used
// headers (the library's precompiled header carries it).
#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

namespace vexa {

using Json = nlohmann::ordered_json;

inline std::string toStd(const QString& text) { return text.toStdString(); }
inline QString fromStd(const std::string& text) { return QString::fromStdString(text); }

// Parses JSON text; a syntax error is a FormatError carrying the parser's sentence.
Json parseJson(const QByteArray& utf8);
Json parseJson(const QString& text);
// Compact JSON (no added white space), as UTF-8 bytes or text.
QByteArray dumpJson(const Json& value);
QString dumpJsonText(const Json& value);

// Member lookups that answer absent when the member is missing or of another type.
std::optional<QString> jsonString(const Json& object, const char* key);
std::optional<long long> jsonInt(const Json& object, const char* key);
std::optional<bool> jsonBool(const Json& object, const char* key);

}  // namespace vexa

// QString converts to and from JSON strings directly.
namespace nlohmann {
template <>
struct adl_serializer<QString> {
  static void to_json(ordered_json& j, const QString& s) { j = s.toStdString(); }
  static void to_json(json& j, const QString& s) { j = s.toStdString(); }
  template <typename J>
  static void from_json(const J& j, QString& s) {
    s = QString::fromStdString(j.template get<std::string>());
  }
};
}  // namespace nlohmann
