#pragma once

#include <QObject>
#include <optional>

#include "vexa/core/theme/theme_choices.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class CoordinatorWorkspace;
class WindowWorkspace;

// What the service container and the window chrome ask of the workspace model: its load and
// first launch, the saved-folder scan, the crash-report consent, the theme choice and its
// shutdown. changed() fires on every change of the model.
class AppWorkspaceModel : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Reads the preferences; never fails (an unreadable file leaves the store read-only).
  virtual QCoro::Task<void> load() = 0;
  // No preferences file was found by load.
  virtual bool firstLaunch() const = 0;
  // Keeps and selects only the default workspace, sets the getting-started flag and saves.
  virtual QCoro::Task<void> beginFirstLaunch() = 0;
  virtual QCoro::Task<void> scanSavedFolders() = 0;
  // None: never answered.
  virtual std::optional<bool> crashReportsConsent() const = 0;
  virtual ThemePreference theme() const = 0;
  // Stores the choice and makes every window switch; an unchanged value is ignored.
  virtual QCoro::Task<void> setTheme(ThemePreference theme) = 0;
  // What window pages read of the model; null when the model offers none.
  virtual WindowWorkspace* windowWorkspace() { return nullptr; }
  // What the application coordinator asks of the model; null when the model offers none.
  virtual CoordinatorWorkspace* coordinatorWorkspace() { return nullptr; }
  // Ends the repository models and waits for pending preference writes.
  virtual QCoro::Task<void> shutdown() = 0;

 Q_SIGNALS:
  void changed();
};

}  // namespace vexa
