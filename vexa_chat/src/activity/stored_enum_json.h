#pragma once

// Reading stored enumerations out of JSON values. For .cpp files: it carries the JSON header.
#include "vexa_chat/src/activity/stored_enum.h"
#include "vexa_chat/src/base/json.h"

namespace vexa {

// The member named by a JSON value, or absent when the value is not text or names no member.
template <StoredEnum E>
std::optional<E> fromStoredJson(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return fromStored<E>(fromStd(value.get<std::string>()));
}

// The member named by an object's member, or absent.
template <StoredEnum E>
std::optional<E> fromStoredMember(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  return fromStoredJson<E>(*it);
}

}  // namespace vexa
