#pragma once

namespace vexa {

// The application's terminals, handed to every window's terminal panel. This stand-in runs no
// terminal and has no local runtime.
class AgentTerminals {
 public:
  bool hasShells() const { return false; }
  bool hasLocalRuntime() const { return false; }
};

}  // namespace vexa
