#pragma once

#include <QAbstractButton>
#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "vexa/core/theme/theme_choices.h"
#include "vexa_ui/src/widgets/app_menu.h"

class QHBoxLayout;

namespace vexa {

enum class WorkbenchArea { repository, pipelines, requests, agents, chat, phone, hosts };
enum class WorkbenchSection { changes, history, cleanup, pipelines, requests, sessions, activity, profiles, chat, phone, hosts };

struct WorkbenchAreaPresentation {
  static QString label(WorkbenchArea area);
  static QString name(WorkbenchArea area);
  static QChar icon(WorkbenchArea area);
  static std::vector<WorkbenchArea> all();
};
struct WorkbenchSectionPresentation {
  static QString label(WorkbenchSection section);
  static QString name(WorkbenchSection section);
};

// A count as a badge or chip shows it: "999+" from 1000 on.
QString workbenchCountText(int count);

// One element of the header's crumb trail.
struct WorkbenchCrumb {
  QString label;
  std::optional<QString> tooltip;
  QChar icon;
  std::function<QWidget*()> statusGlyph;
  std::function<std::vector<AppMenuEntry<QString>>()> menuEntries;
  std::function<void(const QString&)> onSelected;
  bool opensMenu() const { return menuEntries && onSelected; }
};

// Signals that the brand's width may have changed (the sidebar is being resized).
class WorkbenchBrandWidth : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  void notify() { Q_EMIT changed(); }

 Q_SIGNALS:
  void changed();
};

// The header bar across the top of a repository window. It measures its width: wide from 1200,
// compact below 720.
class WorkbenchHeader : public QWidget {
  Q_OBJECT

 public:
  struct Config {
    std::vector<WorkbenchCrumb> crumbs;
    std::vector<std::function<QWidget*()>> trailing;
    std::function<void()> onSidebar;
    std::function<void()> onSearch;
    std::optional<QString> searchUnavailable;
    std::function<std::optional<double>()> brandWidth;
    WorkbenchBrandWidth* brandWidthChanged = nullptr;
    std::function<std::vector<AppMenuEntry<QString>>()> mainMenuEntries;
    std::function<void(const QString&)> onMainMenu;
    std::function<QWidget*()> operationStatus;
    bool dividers = true;
  };

  explicit WorkbenchHeader(Config config, QWidget* parent = nullptr);

  // 56 pixels times the text scale of 13-point text, that factor clamped to 1.0 … 1.5.
  static double heightFor(double textScale);
  bool isWide() const { return wide_; }
  bool isCompact() const { return compact_; }
  QSize sizeHint() const override { return {1000, 56}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  void sizeBrand();

  Config config_;
  bool wide_ = false;
  bool compact_ = false;
  bool built_ = false;
  QWidget* row_ = nullptr;
  QWidget* brand_ = nullptr;
};

// The main menu button with the logo and the product name.
class WorkbenchBrand : public QWidget {
  Q_OBJECT

 public:
  WorkbenchBrand(bool compact, std::function<std::vector<AppMenuEntry<QString>>()> entries,
                 std::function<void(const QString&)> onSelected, QWidget* parent = nullptr);
};

// One cell of the rail.
class WorkbenchRailAction : public QAbstractButton {
  Q_OBJECT

 public:
  WorkbenchRailAction(const QString& label, QChar icon, std::function<void()> action, bool selected, int count,
                      QWidget* parent = nullptr);
  bool isSelected() const { return selected_; }
  int count() const { return count_; }
  QSize sizeHint() const override { return {52, 44}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QChar icon_;
  bool selected_;
  int count_;
};

// The rail of areas down the left side.
class WorkbenchRail : public QWidget {
  Q_OBJECT

 public:
  struct Config {
    WorkbenchArea current = WorkbenchArea::repository;
    std::function<void(WorkbenchArea)> onArea;
    ThemePreference theme = ThemePreference::system;
    std::function<void(ThemePreference)> onTheme;
    std::function<void()> onAppearance;
    bool hasAgentsInbox = false;
    bool projectOpen = false;
    bool phoneAvailable = false;
    bool hostsAvailable = false;
    int unreadThreads = 0;
    int waitingReviews = 0;
  };
  explicit WorkbenchRail(Config config, QWidget* parent = nullptr);
  WorkbenchRailAction* cell(WorkbenchArea area) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A section tab with an optional count chip.
class WorkbenchTab : public QAbstractButton {
  Q_OBJECT

 public:
  WorkbenchTab(WorkbenchSection section, bool selected, std::function<void()> onTap, int count = 0,
               std::optional<QString> countTooltip = std::nullopt, bool alert = false, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  WorkbenchSection section_;
  bool selected_;
  int count_;
  bool alert_;
};

// The area menu that stands in for the rail in narrow layouts.
class WorkbenchAreaMenu : public QWidget {
  Q_OBJECT

 public:
  WorkbenchAreaMenu(WorkbenchArea current, std::function<void(WorkbenchArea)> onArea, bool projectOpen,
                    bool phoneAvailable, bool hostsAvailable, QWidget* parent = nullptr);
  static std::vector<AppMenuEntry<WorkbenchArea>> entries(WorkbenchArea current, bool projectOpen, bool phoneAvailable,
                                                          bool hostsAvailable);
  AppMenuButton* button() const { return button_; }

 private:
  AppMenuButton* button_;
};

// The rounded frame of the working content.
class WorkbenchPanel : public QWidget {
  Q_OBJECT

 public:
  explicit WorkbenchPanel(QWidget* content, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace vexa
