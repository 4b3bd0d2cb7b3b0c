#include "vexa_ui/src/controls/app_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSysInfo>
#include <QVBoxLayout>

#include "vexa_chat/src/base/one_shot.h"
#include "vexa_ui/src/controls/app_glyphs.h"
#include "vexa_ui/src/controls/small_controls.h"
#include "vexa_ui/src/theme/theme_data.h"
#include "vexa_ui/src/widgets/control_colors.h"
#include "vexa_ui/src/widgets/notice_text.h"

namespace vexa {

ShortcutPlatform currentShortcutPlatform() {
#ifdef Q_OS_MACOS
  return ShortcutPlatform::mac;
#else
  return ShortcutPlatform::other;
#endif
}

QString workbenchShortcut(const QString& key, bool shift, ShortcutPlatform platform) {
  if (platform == ShortcutPlatform::mac) return (shift ? QStringLiteral("⇧") : QString()) + QStringLiteral("⌘") + key;
  return QStringLiteral("Ctrl+") + (shift ? QStringLiteral("Shift+") : QString()) + key;
}

QString terminalShortcut(ShortcutPlatform platform) {
  return platform == ShortcutPlatform::mac ? QStringLiteral("⌘J") : QStringLiteral("Ctrl+`");
}

std::vector<std::pair<QString, QString>> keyboardShortcutLines(ShortcutPlatform platform) {
  const bool mac = platform == ShortcutPlatform::mac;
  auto w = [platform](const QString& key, bool shift = false) { return workbenchShortcut(key, shift, platform); };
  std::vector<std::pair<QString, QString>> lines = {
      {QStringLiteral("Open repository"), w("O")},
      {QStringLiteral("Workspace settings"), w(",")},
      {QStringLiteral("Jump to a chat, project or command"), w("K")},
      {QStringLiteral("Chats waiting for you"), w("I", true)},
      {QStringLiteral("Focus the current search or filter"), w("F")},
      {QStringLiteral("Search all chats, their messages too"), w("F", true)},
      {QStringLiteral("Refresh the current view"), w("R") + QStringLiteral(" / F5")},
      {QStringLiteral("Commit staged changes"), w("Enter")},
  };
  if (mac) lines.emplace_back(QStringLiteral("Open selected diff in a window"), w("D"));
  const std::vector<std::pair<QString, QString>> rest = {
      {QStringLiteral("Next diff hunk"), QStringLiteral("F7")},
      {QStringLiteral("Previous diff hunk"), mac ? QStringLiteral("⇧F7") : QStringLiteral("Shift+F7")},
      {QStringLiteral("Close window"), w("W")},
      {QStringLiteral("Show or hide the terminal"), terminalShortcut(platform)},
      {QStringLiteral("New terminal (in the terminal)"), w("T")},
      {QStringLiteral("Split the terminal right / down"),
       mac ? QStringLiteral("⌘D / ⇧⌘D") : QStringLiteral("Ctrl+Shift+D / Ctrl+Shift+Alt+D")},
      {QStringLiteral("Close the terminal pane"), w("W")},
      {QStringLiteral("Next / previous terminal tab"), QStringLiteral("Ctrl+Tab / Ctrl+Shift+Tab")},
      {QStringLiteral("Move between terminal panes"), mac ? QStringLiteral("⌥ + arrows") : QStringLiteral("Alt + arrows")},
      {QStringLiteral("Move through an open menu"), QStringLiteral("↑ / ↓")},
      {QStringLiteral("Open / close a submenu"), QStringLiteral("→ / ←")},
      {QStringLiteral("Choose a menu item"), QStringLiteral("Enter")},
      {QStringLiteral("Close a menu"), QStringLiteral("Esc")},
  };
  lines.insert(lines.end(), rest.begin(), rest.end());
  return lines;
}

namespace {

QLabel* dialogTitle(const QString& text, QWidget* parent) {
  auto* title = plainLabel(text, 20, 600, TextRole::onSurface, parent);
  title->setObjectName(QStringLiteral("dialog-title"));
  title->setWordWrap(true);
  return title;
}

QScrollArea* scrollingColumn(QWidget* content, int width, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setFixedWidth(width + 16);
  area->setWidget(content);
  area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  return area;
}

QPushButton* button(const QString& text, const QString& variant, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setProperty("variant", variant);
  b->setAutoDefault(false);
  b->setDefault(false);
  return b;
}

}  // namespace

QCoro::Task<int> openDialog(QDialog* made) {
  OneShot<int> closed;
  QPointer<QDialog> dialog = made;
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, dialog, [closed](int result) mutable { closed.complete(result); });
  QObject::connect(dialog, &QObject::destroyed, [closed]() mutable { closed.complete(int(QDialog::Rejected)); });
  dialog->open();
  co_return co_await closed;
}

KeyboardShortcutsDialog::KeyboardShortcutsDialog(QWidget* parent, ShortcutPlatform platform) : QDialog(parent) {
  setObjectName(QStringLiteral("keyboard-shortcuts"));
  setWindowTitle(QStringLiteral("Keyboard shortcuts"));
  auto* column = new QVBoxLayout(this);
  column->addWidget(dialogTitle(QStringLiteral("Keyboard shortcuts"), this));
  auto* content = new QWidget;
  auto* lines = new QVBoxLayout(content);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(12);
  lines->addWidget(plainLabel(QStringLiteral("Commands apply to the current window and view."), 13, 400,
                              TextRole::secondary, content));
  for (const auto& [description, keys] : keyboardShortcutLines(platform)) {
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(plainLabel(description, 13, 400, TextRole::onSurface, content), 1);
    auto* key = plainLabel(keys, 13, 600, TextRole::secondary, content);
    key->setObjectName(QStringLiteral("shortcut-keys"));
    row->addWidget(key);
    lines->addLayout(row);
  }
  column->addWidget(scrollingColumn(content, 560, this), 1);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* close = button(QStringLiteral("Close"), QStringLiteral("text"), this);
  close->setObjectName(QStringLiteral("dialog-close"));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  actions->addWidget(close);
  column->addLayout(actions);
  resize(620, 560);
  close->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> showKeyboardShortcuts(QWidget* context) {
  co_await openDialog(new KeyboardShortcutsDialog(context ? context->window() : nullptr));
}

std::optional<std::pair<QString, QString>> recordedVersion() {
  // The launcher records "<version>+<build>" as the application's version.
  const QString recorded = QCoreApplication::applicationVersion();
  if (recorded.isEmpty()) return std::nullopt;
  const qsizetype plus = recorded.indexOf(QLatin1Char('+'));
  if (plus < 0) return std::make_pair(recorded, QString());
  return std::make_pair(recorded.left(plus), recorded.mid(plus + 1));
}

QString aboutVersionText(const std::optional<QString>& fallback, const VersionLookup& lookup) {
  QString text = fallback.value_or(QStringLiteral("Version unavailable"));
  if (const auto found = lookup ? lookup() : std::nullopt; found && !found->first.isEmpty()) {
    text = found->first;
    if (!found->second.isEmpty()) text += QStringLiteral(" (") + found->second + QStringLiteral(")");
  }
  return text;
}

QString AboutVexaDialog::platformName() { return QSysInfo::productType().toLower(); }

QString AboutVexaDialog::copiedText() const {
  return QStringLiteral("vexa ") + version_ + QStringLiteral("\nPlatform: ") + platformName();
}

AboutVexaDialog::AboutVexaDialog(const QString& versionText, QWidget* parent) : QDialog(parent), version_(versionText) {
  setObjectName(QStringLiteral("about-vexa"));
  setWindowTitle(QStringLiteral("About vexa"));
  auto* column = new QVBoxLayout(this);
  column->addWidget(dialogTitle(QStringLiteral("About vexa"), this));
  auto* content = new QWidget;
  auto* lines = new QVBoxLayout(content);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(12);
  auto* version = new NoticeText(QStringLiteral("vexa ") + versionText, content);
  version->setObjectName(QStringLiteral("about-version"));
  lines->addWidget(version);
  lines->addWidget(plainLabel(QStringLiteral("A desktop Git client for code and image review."), 13, 400, TextRole::onSurface, content));
  lines->addWidget(plainLabel(QStringLiteral("Platform: ") + platformName(), 13, 400, TextRole::onSurface, content));
  lines->addStretch(1);
  column->addWidget(scrollingColumn(content, 420, this), 1);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* copy = button(QStringLiteral("Copy version info"), QStringLiteral("text"), this);
  copy->setObjectName(QStringLiteral("about-copy"));
  connect(copy, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(copiedText()); });
  auto* licenses = button(QStringLiteral("Licenses"), QStringLiteral("text"), this);
  licenses->setObjectName(QStringLiteral("about-licenses"));
  connect(licenses, &QPushButton::clicked, this,
          [this] { QMessageBox::aboutQt(this, QStringLiteral("Licenses · vexa ") + version_); });
  auto* close = button(QStringLiteral("Close"), QStringLiteral("text"), this);
  close->setObjectName(QStringLiteral("dialog-close"));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  actions->addWidget(copy);
  actions->addWidget(licenses);
  actions->addWidget(close);
  column->addLayout(actions);
  close->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> showAboutVexa(QWidget* context, std::optional<QString> fallbackVersion) {
  QPointer<QWidget> caller = context;
  const QString version = aboutVersionText(fallbackVersion);
  // Nothing opens for a view that went away meanwhile.
  if (context && !caller) co_return;
  co_await openDialog(new AboutVexaDialog(version, caller ? caller->window() : nullptr));
}

void applyDestructiveButtonStyle(QWidget* target) {
  const ColorScheme& s = themeOf(target)->scheme;
  target->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; }"
                                       "QPushButton:focus { border: 2px solid %3; }")
                            .arg(s.error.toQColor().name(), s.onError.toQColor().name(),
                                 s.onSurface.toQColor().name()));
}

ConfirmActionDialog::ConfirmActionDialog(Config config, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("confirm-action"));
  setWindowTitle(config.title);
  auto* column = new QVBoxLayout(this);
  column->addWidget(dialogTitle(config.title, this));
  QWidget* body = config.content ? config.content() : new NoticeText(config.message);
  column->addWidget(scrollingColumn(body, 460, this), 1);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* cancel = button(QStringLiteral("Cancel"), QStringLiteral("text"), this);
  cancel->setObjectName(QStringLiteral("confirm-cancel"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* confirm = button(config.confirmLabel, QStringLiteral("filled"), this);
  confirm->setObjectName(config.confirmKey.isEmpty() ? QStringLiteral("confirm-action-button") : config.confirmKey);
  if (config.destructive) applyDestructiveButtonStyle(confirm);
  connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
  actions->addWidget(cancel);
  actions->addWidget(confirm);
  column->addLayout(actions);
  // Enter right after opening must not confirm a destructive action.
  if (config.destructive) {
    cancel->setDefault(true);
    cancel->setFocus(Qt::OtherFocusReason);
  } else {
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::OtherFocusReason);
  }
}

QPushButton* dialogButton(const QString& text, const QString& variant, QWidget* parent) {
  return button(text, variant, parent);
}

QCoro::Task<bool> confirmAction(QWidget* context, ConfirmActionDialog::Config config) {
  const int result = co_await openDialog(new ConfirmActionDialog(std::move(config), context ? context->window() : nullptr));
  co_return result == QDialog::Accepted;
}

}  // namespace vexa
