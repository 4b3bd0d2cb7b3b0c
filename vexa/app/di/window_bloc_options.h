#pragma once

#include <functional>
#include <optional>

#include "vexa/app/restoration/saved_window.h"
#include "vexa/app/windows/changes_view.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

// What the coordinator hands the factory of a window page.
struct WindowBlocOptions {
  // The page this one is restored from.
  std::optional<SavedPage> saved;
  // Something saved changed: schedule a save (the coordinator debounces it).
  std::function<void()> changed;
  // Save now; answers whether the save succeeded.
  std::function<QCoro::Task<bool>()> flush;
  // Keep the view as the workspace's default for new pages.
  std::function<QCoro::Task<void>(ChangesView)> setChangesView;
  // The page's busy state changed.
  std::function<void()> operationChanged;
};

}  // namespace vexa
