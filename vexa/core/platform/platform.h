#pragma once

namespace vexa::platform {
// The platform library's version of its own interfaces, so the library is never empty.
inline constexpr int kPlatformLibraryVersion = 1;
}  // namespace vexa::platform
