#include <gtest/gtest.h>

#include "testing/test_support.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "vexa_chat/src/base/clock.h"
#include "vexa_ui/src/diff/diff_paragraph.h"
#include "vexa_ui/src/theme/app_theme.h"
#include "vexa_ui/src/theme/app_theme_tokens.h"
#include "vexa_ui/src/widgets/activity_indicators.h"
#include "vexa_ui/src/widgets/app_key_caps.h"
#include "vexa_ui/src/widgets/app_menu.h"
#include "vexa_ui/src/widgets/custom_tooltip.h"
#include "vexa_ui/src/widgets/error_edge.h"
#include "vexa_ui/src/widgets/notice_text.h"

using namespace vexa;
using namespace std::chrono_literals;

namespace {

// The gallery goes into the build folder, beside the test programs' folder.
using vexa::testing::galleryFolder;

bool near(const QColor& a, const QColor& b, int tolerance = 3) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

AppMenuItem<int> menuItem(int value, const QString& label, std::optional<QString> shortcut = {}) {
  AppMenuItem<int> item;
  item.value = value;
  item.label = label;
  item.shortcut = shortcut;
  return item;
}

}  // namespace

class ControlsGallery : public ::testing::TestWithParam<bool> {};

TEST_P(ControlsGallery, RendersEveryControl) {
  const bool dark = GetParam();
  const QString name = dark ? QStringLiteral("dark") : QStringLiteral("light");
  FakeClock clock;
  CustomTooltip::setClock(&clock);
  const ThemeRef theme = buildAppTheme(dark, AppThemeContrast::standard, std::nullopt);

  QWidget window;
  setWidgetTheme(&window, theme);
  window.setAutoFillBackground(true);
  window.resize(520, 560);
  auto* layout = new QVBoxLayout(&window);
  auto* edge = new ErrorEdge(&window);
  edge->setError(std::make_exception_ptr(std::runtime_error("Exception: The push was refused.\nremote: denied")));
  edge->setOnDismiss([] {});
  layout->addWidget(edge);

  auto* row = new QWidget(&window);
  auto* grid = new QGridLayout(row);
  auto* button = new QPushButton("Commit", row);
  CustomTooltip::attach(button, "Commit the staged changes", {"⌃", "⏎"});
  grid->addWidget(button, 0, 0);
  grid->addWidget(new AppKeyCaps({"⌃", "⇧", "P"}, true, row), 0, 1);
  grid->addWidget(new AppKeyCaps({"⌫"}, false, row), 0, 2);
  auto* spinnerKnown = new AppSpinner(0.66, 3, row);
  spinnerKnown->setFixedSize(36, 36);
  auto* spinnerUnknown = new AppSpinner(std::nullopt, 3, row);
  spinnerUnknown->setClock(clock);
  spinnerUnknown->setFixedSize(36, 36);
  grid->addWidget(spinnerKnown, 0, 3);
  grid->addWidget(spinnerUnknown, 0, 4);
  layout->addWidget(row);
  layout->addSpacing(40);

  auto* known = new AppProgressBar(0.6, 4, &window);
  auto* unknown = new AppProgressBar(std::nullopt, 4, &window);
  unknown->setClock(clock);
  layout->addWidget(known);
  layout->addWidget(unknown);
  auto* notice = new NoticeText("Notice text can be selected and copied.", &window);
  layout->addWidget(notice);
  auto* diff = new DiffParagraph(QStringLiteral("@@ -1,3 +1,3 @@\n context\n-removed line\n+added line  \n+\tindented"),
                                 "notes.txt", &window);
  layout->addWidget(diff);
  auto* grid2 = new DotGrid(theme->scheme.onSurface.toQColor(), QPointF(0, 0), &window);
  grid2->setMinimumHeight(120);
  layout->addWidget(grid2, 1);
  window.show();
  clock.advance(400ms);

  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)));
  QApplication::sendEvent(button, &enter);
  clock.advance(800ms);
  ASSERT_TRUE(CustomTooltip::of(button)->isShown());

  const QImage shot = window.grab().toImage();
  const QString folder = galleryFolder();
  ASSERT_TRUE(shot.save(folder + QStringLiteral("/controls-%1.png").arg(name)));
  EXPECT_EQ(shot.size(), QSize(520, 560) * shot.devicePixelRatio());

  const AppThemeTokens tokens(*theme);
  const QPoint edgeSpot = edge->mapTo(&window, QPoint(edge->width() / 2 + 60, 3));
  EXPECT_TRUE(near(shot.pixelColor(edgeSpot), tokens.popupColor().toQColor()))
      << shot.pixelColor(edgeSpot).name().toStdString();
  const QPoint edgeLine = edge->mapTo(&window, QPoint(edge->width() / 2, edge->height() - 1));
  EXPECT_TRUE(near(shot.pixelColor(edgeLine), blend(tokens.subtleBorderColor(), tokens.popupColor()).toQColor()));
  // The known bar's body at its head is the primary colour (or, dark, its lightened head).
  const QPoint barHead = known->mapTo(&window, QPoint(int(known->width() * 0.6) - 2, 2));
  const QColor expectedHead = cometColors(*theme).head;
  EXPECT_TRUE(near(shot.pixelColor(barHead), expectedHead, 40)) << shot.pixelColor(barHead).name().toStdString();
  const QRect bubble = CustomTooltip::of(button)->bubble()->geometry();
  EXPECT_LE(bubble.width(), 300);
  EXPECT_TRUE(near(shot.pixelColor(bubble.center().x(), bubble.top() + 3), tokens.popupColor().toQColor(), 6));

  // The menu is a window of its own.
  std::vector<AppMenuEntry<int>> entries;
  AppMenuHeader header{"Branch"};
  entries.push_back(header);
  entries.push_back(menuItem(1, "New branch…", "n"));
  auto checked = menuItem(2, "Track remote");
  checked.checked = true;
  entries.push_back(checked);
  AppMenuDivider divider;
  entries.push_back(divider);
  auto danger = menuItem(3, "Delete branch", "d");
  danger.destructive = true;
  danger.description = "Removes the branch and its reflog.";
  entries.push_back(danger);
  AppSubmenu<int> sub;
  sub.label = "Effort";
  sub.detail = "high";
  entries.push_back(sub);
  auto menu = std::make_unique<AppMenuPopup>([entries] { return appMenuGroups<int>(entries, {}); }, &window);
  menu->popupAt(window.mapToGlobal(QPoint(40, 40)));
  const QImage menuShot = menu->grab().toImage();
  ASSERT_TRUE(menuShot.save(folder + QStringLiteral("/menu-%1.png").arg(name)));
  EXPECT_GE(menu->width(), 150);
  EXPECT_LE(menu->width(), 320);
  EXPECT_TRUE(near(menuShot.pixelColor(menu->width() / 2, menu->height() - 3), tokens.popupColor().toQColor(), 6));
  menu->close();
  CustomTooltip::dismissAll();
  CustomTooltip::setClock(nullptr);
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, ControlsGallery, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });
