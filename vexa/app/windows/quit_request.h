#pragma once

#include <functional>

namespace vexa {

// Where a request to quit from outside the windows (the host, SIGTERM, SIGINT) goes: the
// application coordinator once it runs, else the event loop simply ends.
void setQuitRequestHandler(std::function<void()> handler);
void requestApplicationQuit();

}  // namespace vexa
