#pragma once

#include "vexa/app/restoration/saved_window.h"
#include "vexa/app/windows/window_ui.h"

namespace vexa {

// What the frame and the repository area decide from the page's size: which parts show and how wide
// each pane is. Shown sizes are clamped to the present bounds; the stored sizes are never rewritten
// here, so a size comes back when the window grows again.
struct RepositoryLayout {
  static constexpr double kWide = 1200;
  static constexpr double kRoomyWidth = 780;
  static constexpr double kRoomyHeight = 540;

  bool wide = false;
  bool roomy = false;
  bool commitBeside = false;
  double commitRoom = 0;
  double sidebarWidth = 188;
  double fileMax = 720;
  double fileWidth = 282;
  double composerMax = 480;
  double composerWidth = 282;
  double graphMin = 160;
  double graphMax = 720;
  double historyHeight = 260;

  // The text scale as the panes count it: 1.0 … 1.6.
  static double paneScale(double textScale);
  static RepositoryLayout of(double width, double height, const WindowUi& ui, const PaneSizes& panes,
                             double textScale, bool hasSnapshot, bool singleFile = false);
  bool operator==(const RepositoryLayout&) const = default;
};

}  // namespace vexa
