#pragma once

// Strict readers of the catalogue's stored records: a missing required key or a value of another
// JSON type fails the read with a FormatError naming the record and key.
#include <QString>
#include <optional>

#include "vexa_chat/src/base/json.h"

namespace vexa::catalog {

[[noreturn]] void fail(const char* record, const char* key);
const Json& requireObject(const Json& value, const char* record);
QString requireString(const Json& object, const char* key, const char* record);
// Absent or null give none.
std::optional<QString> optionalString(const Json& object, const char* key, const char* record);
Json optionalText(const std::optional<QString>& text);

}  // namespace vexa::catalog
