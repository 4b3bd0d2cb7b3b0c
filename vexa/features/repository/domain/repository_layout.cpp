#include "vexa/features/repository/domain/repository_layout.h"

#include <algorithm>

namespace vexa {

namespace {

double clampTo(double value, double low, double high) { return std::max(low, std::min(value, high)); }

}  // namespace

double RepositoryLayout::paneScale(double textScale) { return clampTo(textScale, 1.0, 1.6); }

RepositoryLayout RepositoryLayout::of(double width, double height, const WindowUi& ui, const PaneSizes& panes,
                                      double textScale, bool hasSnapshot, bool singleFile) {
  RepositoryLayout layout;
  layout.wide = width >= kWide;
  layout.roomy = width >= kRoomyWidth && height >= kRoomyHeight;
  const bool otherArea = ui.history || ui.pipelines || ui.requests || ui.sessions || ui.activity || ui.cleanup ||
                         ui.chat || ui.phone || ui.hosts;
  layout.commitBeside = layout.wide && !singleFile && hasSnapshot && !otherArea;
  layout.commitRoom = !layout.commitBeside ? 0 : (ui.commitHidden ? 36 : panes.composerWidth + 8);
  layout.sidebarWidth = clampTo(panes.sidebarWidth, 160, 320);
  layout.fileMax = clampTo(width - layout.commitRoom - 328, 220, 720);
  layout.fileWidth = clampTo(panes.fileWidth, 220, layout.fileMax);
  layout.composerMax = clampTo(0.32 * width, 240, 480);
  layout.composerWidth = clampTo(panes.composerWidth, 240, layout.composerMax);
  const double s = paneScale(textScale);
  layout.graphMax = clampTo(height - 44 - 8 - (ui.commit ? 80 * s : 0) - 220 * s, 80, 720);
  layout.graphMin = std::min(160.0, layout.graphMax);
  layout.historyHeight = clampTo(panes.historyHeight, layout.graphMin, layout.graphMax);
  return layout;
}

}  // namespace vexa
