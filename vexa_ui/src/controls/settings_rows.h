#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QAbstractButton;

namespace vexa {

class AppProgressBar;
class AppSpinner;
class NoticeText;

// The settings window's pane: a settings section inside it is shown embedded, without a frame.
class SettingsPane : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  static SettingsPane* of(const QWidget* widget);
};

enum class SettingsGroupKind { workspace, general, agents, devices };
QString settingsGroupLabel(SettingsGroupKind kind);
QString toString(SettingsGroupKind kind);

// A settings section: embedded in the settings pane (content and actions only), or otherwise a
// modal dialog with a title and a close button after the actions.
struct SettingsDialogConfig {
  QString title;
  double width = 560;
  std::function<QWidget*()> content;
  std::vector<std::function<QWidget*()>> actions;
  QString closeLabel = QStringLiteral("Close");
  QString closeKey;
  bool closePrimary = false;
  bool closeAutofocus = false;
};
// Embedded when `host` lies in a settings pane: answers the body placed in `host`. Otherwise opens
// the modal dialog (parented to host's window) and answers it.
QWidget* showSettingsDialog(QWidget* host, const SettingsDialogConfig& config);

// A titled card of rows with subtle dividers between them.
class SettingsGroup : public QWidget {
  Q_OBJECT

 public:
  SettingsGroup(const QString& title, const QString& subtitle, QWidget* trailing, QList<QWidget*> rows,
                QWidget* parent = nullptr);
  int dividerCount() const { return dividers_; }

 private:
  int dividers_ = 0;
};

// One settings row: leading icon, title and subtitle, trailing control, optional part below.
class SettingsRow : public QWidget {
  Q_OBJECT

 public:
  struct Config {
    QString title;
    QString subtitle;
    QChar leading;
    QColor leadingColor;  // invalid: the secondary text colour
    QWidget* trailing = nullptr;
    std::optional<double> trailingWidth;
    QWidget* below = nullptr;
    bool enabled = true;
    std::function<void()> onTap;
  };
  explicit SettingsRow(Config config, QWidget* parent = nullptr);
  QLabel* titleLabel() const { return title_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  Config config_;
  QLabel* title_;
};

// The general selectable list row.
class AppListItem : public QWidget {
  Q_OBJECT

 public:
  struct Config {
    QString title;
    QString subtitle;
    QChar leading;
    QColor leadingColor;  // invalid: the secondary text colour
    QWidget* trailing = nullptr;
    bool selected = false;
    bool enabled = true;
    std::function<void()> onTap;
    std::function<void()> onDoubleTap;
    bool focusable = false;
    QString key;
  };
  explicit AppListItem(Config config, QWidget* parent = nullptr);
  bool isButton() const { return bool(config_.onTap); }
  bool itemEnabled() const { return config_.enabled; }
  QLabel* titleLabel() const { return title_; }
  QLabel* subtitleLabel() const { return subtitle_; }
  void setItemEnabled(bool enabled);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyColors();
  Config config_;
  QLabel* title_;
  QLabel* subtitle_;
  QWidget* leading_ = nullptr;
};

// The steps of a procedure ("Done", "Now", "Next"), a progress bar and a detail line.
class StepProgress : public QWidget {
  Q_OBJECT

 public:
  StepProgress(QStringList steps, int current, std::optional<double> value, const QString& detail,
               QWidget* parent = nullptr);
  static QString stepWord(int index, int current);
};

// The one-line status of a running git operation, with a way to open its output and to stop it.
class OperationStatus : public QWidget {
  Q_OBJECT

 public:
  struct Config {
    QString title;
    std::optional<QString> phase;
    std::optional<double> progress;
    std::optional<QString> detail;
    double maxWidth = 320;
    std::function<void()> onOpen;
    std::function<void()> onStop;
  };
  explicit OperationStatus(Config config, QWidget* parent = nullptr);

  // " 46%" for 0.469; empty without progress.
  static QString percentText(std::optional<double> progress);
  static QString line(const Config& config);
  static QString tooltip(const Config& config);
};

}  // namespace vexa
