#include <gtest/gtest.h>

#include "testing/test_support.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "vexa_chat/src/base/clock.h"
#include "vexa_ui/src/controls/app_dialogs.h"
#include "vexa_ui/src/controls/app_segmented.h"
#include "vexa_ui/src/controls/app_select.h"
#include "vexa_ui/src/controls/app_toast.h"
#include "vexa_ui/src/controls/panel_divider.h"
#include "vexa_ui/src/controls/pitch_page.h"
#include "vexa_ui/src/controls/settings_rows.h"
#include "vexa_ui/src/controls/small_controls.h"
#include "vexa_ui/src/controls/sync_badge_action.h"
#include "vexa_ui/src/controls/workbench_chrome.h"
#include "vexa_ui/src/theme/app_theme.h"
#include "vexa_ui/src/theme/app_theme_tokens.h"
#include "vexa_ui/src/widgets/custom_tooltip.h"

using namespace vexa;
using namespace std::chrono_literals;

namespace {

using vexa::testing::galleryFolder;

struct Look {
  const char* name;
  bool dark;
  AppThemeContrast contrast;
};

AppSegment<int> seg(int v, const QString& label, QChar icon = QChar(), bool enabled = true, bool iconOnly = false) {
  AppSegment<int> s;
  s.value = v;
  s.label = label;
  s.icon = icon;
  s.enabled = enabled;
  s.iconOnly = iconOnly;
  return s;
}

// Saves the widget's picture and answers it.
QImage save(QWidget* widget, const QString& name) {
  const QImage shot = widget->grab().toImage();
  EXPECT_TRUE(shot.save(galleryFolder() + "/" + name + ".png")) << name.toStdString();
  return shot;
}

}  // namespace

class SharedControlsGallery : public ::testing::TestWithParam<Look> {};

TEST_P(SharedControlsGallery, RendersEveryControl) {
  const Look look = GetParam();
  const QString suffix = QString::fromLatin1(look.name);
  FakeClock clock;
  CustomTooltip::setClock(&clock);
  const ThemeRef theme = buildAppTheme(look.dark, look.contrast, std::nullopt);

  QWidget window;
  setWidgetTheme(&window, theme);
  window.setAutoFillBackground(true);
  window.resize(1240, 900);
  auto* root = new QVBoxLayout(&window);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  // Chrome across the top.
  WorkbenchHeader::Config header;
  WorkbenchCrumb ws;
  ws.label = "Work";
  WorkbenchCrumb repo;
  repo.label = "vexa";
  repo.icon = QChar(0xe2c7);
  header.crumbs = {ws, repo};
  header.operationStatus = [] {
    OperationStatus::Config status;
    status.title = "Fetch";
    status.phase = "Receiving objects";
    status.progress = 0.42;
    status.onOpen = [] {};
    status.onStop = [] {};
    return new OperationStatus(status);
  };
  header.trailing = {[] {
    return new SyncActions({new SyncBadgeAction("Fetch", QChar(0xe627), {}, [] {}, "Fetch", false),
                            new SyncBadgeAction("Pull", QChar(0xe2c4), 3, [] {}, "Pull", false),
                            new SyncBadgeAction("Push", QChar(0xe2c6), 150, nullptr, "Push", false)},
                           false);
  }};
  auto* top = new WorkbenchHeader(header, &window);
  top->setFixedHeight(56);
  root->addWidget(top);

  auto* middle = new QHBoxLayout;
  middle->setSpacing(0);
  WorkbenchRail::Config rail;
  rail.current = WorkbenchArea::agents;
  rail.projectOpen = true;
  rail.unreadThreads = 4;
  rail.waitingReviews = 1200;
  rail.onArea = [](WorkbenchArea) {};
  middle->addWidget(new WorkbenchRail(rail, &window));

  auto* content = new QWidget(&window);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 8, 16, 16);
  column->setSpacing(10);
  auto* tabs = new QHBoxLayout;
  tabs->addWidget(new WorkbenchTab(WorkbenchSection::changes, true, {}, 12));
  tabs->addWidget(new WorkbenchTab(WorkbenchSection::history, false, {}));
  tabs->addWidget(new WorkbenchTab(WorkbenchSection::requests, false, {}, 1000, QString("waiting"), true));
  tabs->addStretch(1);
  column->addLayout(tabs);

  // Selects and segmented controls.
  auto* pickers = new QHBoxLayout;
  AppSelect<int> select;
  select.value = 2;
  select.options = {{1, "Fast", QChar(0xe3e7)}, {2, "Balanced", QChar(0xe8b8)}, {3, "Thorough"}};
  select.onChanged = [](const int&) {};
  select.icon = QChar(0xe8b8);
  select.compact = true;
  pickers->addWidget(select.build(content));
  AppSelect<int> hinted = select;
  hinted.value = 9;
  hinted.hint = "Pick an effort";
  hinted.compact = false;
  hinted.icon = QChar();
  auto* hintedField = hinted.build(content);
  hintedField->setFixedWidth(200);
  pickers->addWidget(hintedField);
  AppSelect<int> off = select;
  off.onChanged = nullptr;
  pickers->addWidget(off.build(content));
  AppSegmented<int> segmented;
  segmented.value = 1;
  segmented.segments = {seg(1, "Unified", QChar(0xe8ee)), seg(2, "Split", QChar(0xe8ec)), seg(3, "Raw", QChar(), false)};
  segmented.onChanged = [](const int&) {};
  auto* segments = segmented.build(content);
  pickers->addWidget(segments);
  AppSegmented<int> icons;
  icons.value = 2;
  icons.segments = {seg(1, "List", QChar(0xe896), true, true), seg(2, "Tree", QChar(0xe8ef), true, true)};
  icons.onChanged = [](const int&) {};
  pickers->addWidget(icons.build(content));
  pickers->addStretch(1);
  column->addLayout(pickers);

  // Small controls.
  auto* smalls = new QHBoxLayout;
  AppCheckbox::Config box;
  box.value = true;
  box.label = "Sign commits";
  box.description = "With the SSH key";
  box.onChanged = [](bool) {};
  smalls->addWidget(new AppCheckbox(box, content));
  box.value = std::nullopt;
  box.label = "Select all worktrees";
  box.description.clear();
  smalls->addWidget(new AppCheckbox(box, content));
  box.value = false;
  box.label = "Disabled";
  box.onChanged = nullptr;
  smalls->addWidget(new AppCheckbox(box, content));
  smalls->addWidget(new AppSwitch(true, [](bool) {}, "On", content));
  smalls->addWidget(new AppSwitch(false, [](bool) {}, "Off", content));
  smalls->addWidget(new AppSwitch(true, nullptr, "Disabled", content));
  auto* disclosure = new AppDisclosure(new QLabel("Advanced options", content), {new QLineEdit("inside the section", content)}, nullptr, content);
  disclosure->controller()->setExpanded(true);
  smalls->addWidget(disclosure);
  smalls->addWidget(new LabeledField("Branch name", new QLineEdit("feature/gallery", content), content));
  smalls->addStretch(1);
  column->addLayout(smalls);

  // Settings, list items and progress.
  auto* lists = new QHBoxLayout;
  SettingsRow::Config first{"Share usage data", "Counts only, never code", QChar(0xe897)};
  first.trailing = new AppSwitch(true, [](bool) {}, "Share", content);
  SettingsRow::Config second{"Crash reports", "Disabled by the administrator", QChar(0xe868)};
  second.enabled = false;
  second.onTap = [] {};
  auto* group = new SettingsGroup("Privacy", "What leaves this computer", nullptr,
                                  {new SettingsRow(first, content), new SettingsRow(second, content), new SettingsRow({"About"}, content)}, content);
  group->setFixedWidth(360);
  lists->addWidget(group, 0, Qt::AlignTop);
  auto* items = new QVBoxLayout;
  AppListItem::Config item;
  item.title = "main";
  item.subtitle = "/src/vexa";
  item.leading = QChar(0xe2c7);
  item.selected = true;
  item.onTap = [] {};
  items->addWidget(new AppListItem(item, content));
  item.title = "feature/gallery";
  item.selected = false;
  items->addWidget(new AppListItem(item, content));
  item.title = "disabled";
  item.enabled = false;
  items->addWidget(new AppListItem(item, content));
  items->addWidget(new StepProgress({"Fetch", "Check out", "Install"}, 1, 0.4, "12 of 30 files", content));
  items->addStretch(1);
  auto* itemsBox = new QWidget(content);
  itemsBox->setLayout(items);
  itemsBox->setFixedWidth(300);
  lists->addWidget(itemsBox, 0, Qt::AlignTop);
  auto* pitch = new QVBoxLayout;
  pitch->addWidget(new PitchSteps({"Install the app", "Scan the code", "Approve"}, QString("Needs the same network."), content));
  pitch->addWidget(new PitchDevices("Paired phones",
                                    {new PitchDevice("Pixel", PitchDeviceState::connected, "online", nullptr, content),
                                     new PitchDevice("iPad", PitchDeviceState::off, "last seen 2 days ago", nullptr, content)},
                                    {}, content));
  pitch->addStretch(1);
  auto* pitchBox = new QWidget(content);
  pitchBox->setLayout(pitch);
  lists->addWidget(pitchBox, 1, Qt::AlignTop);
  column->addLayout(lists);

  // Pull to refresh with its hint, and dividers.
  auto* bottom = new QHBoxLayout;
  auto* list = new QListWidget(content);
  for (int i = 0; i < 8; ++i) list->addItem(QString("Worktree %1").arg(i));
  auto* edge = new ProgressEdge(list, true, 0.6, content);
  bottom->addWidget(edge, 1);
  PanelDivider::Config divider;
  divider.label = "File list width";
  divider.value = 282;
  divider.min = 220;
  divider.max = 720;
  divider.resetValue = 282;
  bottom->addWidget(new PanelDivider(divider));
  auto* hovered = new PanelDivider(divider);
  bottom->addWidget(hovered);
  divider.axis = Qt::Vertical;
  auto* vertical = new PanelDivider(divider);
  vertical->setFixedWidth(200);
  bottom->addWidget(vertical);
  bottom->addStretch(1);
  column->addLayout(bottom, 1);

  auto* panel = new WorkbenchPanel(content, &window);
  middle->addWidget(panel, 1);
  root->addLayout(middle, 1);

  // Toasts in a layer over the panel.
  AppToastController toasts(clock);
  auto* toastLayer = new AppToastLayer(&toasts, nullptr, panel);
  toastLayer->setGeometry(panel->rect());
  toastLayer->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  window.show();
  toastLayer->setGeometry(panel->rect());
  toastLayer->raise();
  AppToast done;
  done.title = "Cleaned up after the merge";
  done.message = "Removed 3 worktrees and 2 branches.";
  done.kind = AppToastKind::success;
  toasts.show(done);
  AppToast failed;
  failed.title = "The push was refused";
  failed.message = "remote: <b>denied</b> to push to main";
  failed.kind = AppToastKind::error;
  failed.actionLabel = "Error log…";
  failed.action = [] {};
  toasts.show(failed);
  QApplication::processEvents();
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(hovered, &enter);
  clock.advance(100ms);
  QApplication::processEvents();

  const QImage shot = save(&window, "shared-controls-" + suffix);
  const AppThemeTokens tokens(*theme);
  // The hovered divider's line is drawn in the primary colour.
  const QPoint line = hovered->mapTo(&window, QPoint(hovered->width() / 2, hovered->height() / 2));
  EXPECT_EQ(shot.pixelColor(line).name(), theme->scheme.primary.toQColor().name());
  // The selected segment is filled with the control colour, the frame with the inset colour.
  const QPoint selected = segments->segment(0)->mapTo(&window, QPoint(3, segments->segment(0)->height() / 2));
  EXPECT_EQ(shot.pixelColor(selected).name(), tokens.controlColor().toQColor().name());

  // Dialogs on their own.
  ConfirmActionDialog::Config confirm;
  confirm.title = "Delete branch?";
  confirm.message = "Delete “feature/gallery”? Its 2 commits that no other branch holds are lost.";
  confirm.confirmLabel = "Delete";
  confirm.destructive = true;
  ConfirmActionDialog confirmDialog(confirm, &window);
  confirmDialog.resize(520, 220);
  confirmDialog.show();
  save(&confirmDialog, "confirm-dialog-" + suffix);
  confirmDialog.close();
  KeyboardShortcutsDialog shortcuts(&window, ShortcutPlatform::other);
  shortcuts.show();
  save(&shortcuts, "shortcuts-dialog-" + suffix);
  shortcuts.close();
  AboutVexaDialog about("1.4.0 (27)", &window);
  about.show();
  save(&about, "about-dialog-" + suffix);
  about.close();
  SettingsDialogConfig settings;
  settings.title = "Privacy";
  settings.content = [&] {
    return new SettingsGroup("Privacy", {}, nullptr, {new SettingsRow({"Share usage data", "Counts only"})});
  };
  if (auto* dialog = qobject_cast<QDialog*>(showSettingsDialog(&window, settings))) {
    dialog->resize(620, 300);
    save(dialog, "settings-dialog-" + suffix);
    dialog->close();
  }
  PitchPage::Config page;
  page.eyebrow = "PHONE";
  page.headline = "Follow your chats\nfrom your phone";
  page.body = "Answer approvals and read what the agents did while you are away from the desk.";
  page.pillsLeadIn = "Available on";
  page.pills = {{QChar(0xe325), "Android"}, {QChar(0xe325), "iOS"}};
  page.primaryKey = "pair-phone";
  page.primaryLabel = "Pair a phone";
  page.primaryAction = [] {};
  page.extra = new PitchSteps({"Install the app", "Scan the code"}, std::nullopt, &window);
  page.notice = "The pairing service did not answer.";
  auto* previewPicture = new QLabel("preview");
  previewPicture->setFixedSize(300, 560);
  previewPicture->setAlignment(Qt::AlignCenter);
  page.preview = previewPicture;
  page.previewCaption = "What the phone shows";
  PitchPage pitchPage(page, &window);
  pitchPage.setParent(nullptr);
  setWidgetTheme(&pitchPage, theme);
  pitchPage.setAutoFillBackground(true);
  pitchPage.resize(1200, 780);
  pitchPage.show();
  QApplication::processEvents();
  save(&pitchPage, "pitch-page-" + suffix);
  EXPECT_TRUE(pitchPage.layoutNow().sideBySide);
  CustomTooltip::dismissAll();
  CustomTooltip::setClock(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Looks, SharedControlsGallery,
                         ::testing::Values(Look{"light", false, AppThemeContrast::standard},
                                           Look{"dark", true, AppThemeContrast::standard},
                                           Look{"high-contrast", false, AppThemeContrast::high}),
                         [](const auto& info) {
                           QString name = QString::fromLatin1(info.param.name);
                           return name.replace('-', '_').toStdString();
                         });
