#pragma once

#include <functional>

namespace vexa {

// Where a request to quit from outside the windows (the host, SIGTERM, SIGINT) goes: the
// application coordinator once it runs, else the event loop simply ends.
void setQuitRequestHandler(std::function<void()> handler);
void requestApplicationQuit();

// Where a request to end at once goes (SIGTERM, a second SIGINT): no questions, the windows are
// saved where that is possible, and the exit code says whether they were.
void setTerminateHandler(std::function<void()> handler);
void terminateApplication();

}  // namespace vexa
