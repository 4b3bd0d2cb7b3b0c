#pragma once

#include <QString>
#include <optional>

namespace vexa {

// Each enumeration stored by name specialises this with `all`, its members in declaration
// order, and has a `toStored(E)` beside it.
template <typename E>
struct StoredMembers;

template <typename E>
concept StoredEnum = requires { StoredMembers<E>::all; };

// The member whose stored name equals the text exactly (letter case included), or absent.
template <StoredEnum E>
std::optional<E> fromStored(const QString& value) {
  for (E member : StoredMembers<E>::all) {
    if (toStored(member) == value) return member;
  }
  return std::nullopt;
}

}  // namespace vexa
