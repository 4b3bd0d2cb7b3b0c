#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "vexa/core/theme/theme_choices.h"
#include "vexa_ui/src/widgets/app_menu.h"

namespace vexa {

// The header button that switches between the system, light and dark theme and leads to the
// palette settings. It keeps no choice of its own: the caller passes the current preference.
class ThemeMenuButton : public QWidget {
  Q_OBJECT

 public:
  // An entry's value: a preference, or none for the appearance settings.
  using Choice = std::optional<ThemePreference>;

  ThemeMenuButton(ThemePreference current, std::function<void(ThemePreference)> onPreference,
                  std::function<void()> onAppearance, QWidget* parent = nullptr);

  void setCurrent(ThemePreference current);
  ThemePreference current() const { return current_; }
  AppMenuButton* menuButton() const { return button_; }

  static std::vector<AppMenuEntry<Choice>> entries(ThemePreference current);
  static QString icon(ThemePreference preference);
  static QString tooltip(ThemePreference preference);

 private:
  void choose(const Choice& choice);

  ThemePreference current_;
  std::function<void(ThemePreference)> onPreference_;
  std::function<void()> onAppearance_;
  AppMenuButton* button_ = nullptr;
};

}  // namespace vexa
