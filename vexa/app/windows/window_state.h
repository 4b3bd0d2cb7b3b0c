#pragma once

#include "vexa/app/windows/window_ui.h"
#include "vexa_ui/src/state/vx_state.h"

namespace vexa {

// The state of one window page: its UI choices.
class WindowState : public VXState<WindowState, WindowUi> {
 public:
  using VXState::VXState;
};

}  // namespace vexa
