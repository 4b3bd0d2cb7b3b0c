#pragma once

#include <vector>

#include "vexa_ui/src/widgets/app_menu.h"

namespace vexa {

// What decides which entries of the two menus can be chosen.
struct MenuConditions {
  bool working = false;
  bool canBack = false;
  bool canForward = false;
  bool repositoryOpen = false;
  bool errorLog = false;
};

// The header's "Repository actions" menu, built anew each time it opens.
std::vector<AppMenuEntry<QString>> repositoryMenuItems(const MenuConditions& when);
// The main menu behind the brand.
std::vector<AppMenuEntry<QString>> mainMenuItems(const MenuConditions& when);

}  // namespace vexa
