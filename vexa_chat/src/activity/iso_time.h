#pragma once

#include <QString>
#include <optional>

#include "vexa_chat/src/base/clock.h"

namespace vexa {

// UTC ISO-8601 with milliseconds, and microseconds when they are not zero, ending in "Z":
// "2024-05-01T09:30:00.250Z", "2024-05-01T09:30:00.250125Z".
QString formatIsoTime(WallTime time);

// Reads ISO-8601 date-times in the forms people and programs write: "2024-05-01",
// "2024-05-01T09:30", "2024-05-01 09:30:00.123456+02:00", "20240501T093000Z". Without a zone
// the time is local. Fractions beyond microseconds are cut. Absent when the text is no such time.
std::optional<WallTime> parseIsoTime(const QString& text);

}  // namespace vexa
