#include "vexa/app/restoration/json_snapshot.h"

#include "vexa_chat/src/base/failure.h"

namespace vexa {

namespace {

void checkJsonValue(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object:
      for (const auto& member : value.items()) checkJsonValue(member.value());
      return;
    case Json::value_t::array:
      for (const auto& element : value) checkJsonValue(element);
      return;
    case Json::value_t::binary:
    case Json::value_t::discarded:
      throw ArgumentError(QStringLiteral("Expected a JSON value"));
    default:
      return;
  }
}

}  // namespace

Json jsonValueSnapshot(const Json& value) {
  checkJsonValue(value);
  return value;
}

bool jsonValuesEqual(const Json& a, const Json& b) {
  if (&a == &b) return true;
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !jsonValuesEqual(*it, *other)) return false;
    }
    return true;
  }
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (!jsonValuesEqual(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace vexa
