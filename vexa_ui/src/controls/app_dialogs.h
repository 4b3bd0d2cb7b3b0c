#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QPushButton;
class QWidget;

namespace vexa {

// Opens the dialog window-modally (it deletes itself when closed) and completes with its result
// when it closes; a dialog destroyed unclosed counts as rejected.
QCoro::Task<int> openDialog(QDialog* dialog);

// Which platform's spelling a shortcut takes: that of the platform the theme targets.
enum class ShortcutPlatform { mac, other };
ShortcutPlatform currentShortcutPlatform();

// "Ctrl+Shift+I" elsewhere, "⇧⌘I" on macOS.
QString workbenchShortcut(const QString& key, bool shift = false, ShortcutPlatform platform = currentShortcutPlatform());
// "Ctrl+`" elsewhere, "⌘J" on macOS.
QString terminalShortcut(ShortcutPlatform platform = currentShortcutPlatform());

// The lines of the keyboard shortcuts dialog: description and key text, in order.
std::vector<std::pair<QString, QString>> keyboardShortcutLines(ShortcutPlatform platform = currentShortcutPlatform());

// Lists the shortcuts; binds no key itself.
class KeyboardShortcutsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit KeyboardShortcutsDialog(QWidget* parent = nullptr, ShortcutPlatform platform = currentShortcutPlatform());
};
QCoro::Task<void> showKeyboardShortcuts(QWidget* context);

// The application's own version and build number as its program records them; none when the
// platform cannot tell.
using VersionLookup = std::function<std::optional<std::pair<QString, QString>>()>;
std::optional<std::pair<QString, QString>> recordedVersion();
// "1.4.0 (27)", "1.4.0", the fallback, or "Version unavailable".
QString aboutVersionText(const std::optional<QString>& fallback, const VersionLookup& lookup = recordedVersion);

class AboutVexaDialog : public QDialog {
  Q_OBJECT

 public:
  AboutVexaDialog(const QString& versionText, QWidget* parent = nullptr);
  static QString platformName();
  QString copiedText() const;

 private:
  QString version_;
};
QCoro::Task<void> showAboutVexa(QWidget* context, std::optional<QString> fallbackVersion = std::nullopt);

// The one confirmation before an action that cannot simply be taken back. Cancel has the focus
// when the action is destructive; otherwise no button has.
class ConfirmActionDialog : public QDialog {
  Q_OBJECT

 public:
  struct Config {
    QString confirmLabel;
    QString title;
    QString message;
    std::function<QWidget*()> content;
    bool destructive = false;
    QString confirmKey;
  };
  explicit ConfirmActionDialog(Config config, QWidget* parent = nullptr);
};
// True only when the user pressed the confirm button.
QCoro::Task<bool> confirmAction(QWidget* context, ConfirmActionDialog::Config config);

// A dialog button in the variant's style ("filled", "text"), never a default button.
QPushButton* dialogButton(const QString& text, const QString& variant, QWidget* parent);

// A filled button in the theme's error colour.
void applyDestructiveButtonStyle(QWidget* button);

}  // namespace vexa
