#pragma once

#include "vexa_chat/src/base/json.h"

namespace vexa {

// A deep copy of a JSON value taken so that nothing done to the live value later can reach it;
// kept for comparison or queued for writing. Fails with ArgumentError "Expected a JSON value" for
// values that JSON text cannot hold (binary, discarded).
Json jsonValueSnapshot(const Json& value);

// Deep equality as JSON means it: objects compare by their keys whatever the order, lists element
// by element, numbers by numeric value (1 equals 1.0).
bool jsonValuesEqual(const Json& a, const Json& b);

}  // namespace vexa
