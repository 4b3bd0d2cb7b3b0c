#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "vexa_chat/src/base/one_shot.h"

class QAbstractButton;

namespace vexa {

// --- the entry model ---

template <typename T>
struct AppSubmenu;

// A choosable row.
template <typename T>
struct AppMenuItem {
  T value;
  QString label;
  QString icon;                            // glyph, drawn 16 pixels in the leading column
  std::function<QWidget*()> leading;       // drawn in a 16 × 16 box in place of the icon
  std::optional<QString> detail;
  std::optional<QString> shortcut;         // a one-character shortcut is also the accelerator
  std::optional<QString> description;
  std::optional<QString> tooltip;
  bool enabled = true;
  bool destructive = false;
  bool accent = false;
  std::optional<bool> checked;             // absent: not checkable
  bool keepOpen = false;
  QString key;
};

struct AppMenuHeader {
  QString label;
};

struct AppMenuDivider {};

// A custom row shown unchanged.
struct AppMenuContent {
  std::function<QWidget*()> child;
  QString key;
};

template <typename T>
using AppMenuEntry = std::variant<AppMenuItem<T>, AppSubmenu<T>, AppMenuHeader, AppMenuDivider, AppMenuContent>;

// A row that opens a second-level menu beside itself.
template <typename T>
struct AppSubmenu {
  QString label;
  std::vector<AppMenuEntry<T>> entries;
  QString icon;
  std::optional<QString> detail;
  bool enabled = true;
  QString key;
};

enum class AppMenuAlign { start, end };

// --- the kit's groups and rows the entries become ---

struct AppMenuGroup;

struct AppMenuRowSpec {
  enum class Kind { item, submenu, header, content };
  Kind kind = Kind::item;
  QString label;
  QString icon;
  std::function<QWidget*()> leading;
  std::optional<QString> detail;
  std::optional<QString> shortcut;
  std::optional<QString> description;
  std::optional<QString> tooltip;
  bool enabled = true;
  bool destructive = false;
  bool accent = false;
  std::optional<bool> checked;
  bool anyChecked = false;  // the menu has a check column
  QString key;
  std::function<void()> onPress;                    // items
  std::shared_ptr<std::vector<AppMenuGroup>> submenu;  // submenus
  std::function<QWidget*()> content;                // content rows
};

struct AppMenuGroup {
  std::vector<AppMenuRowSpec> rows;
};

// The ordered groups of a list of entries. `close` (when given) runs before `onSelected` when an
// item that does not keep the menu open is chosen.
template <typename T>
std::vector<AppMenuGroup> appMenuGroups(const std::vector<AppMenuEntry<T>>& entries,
                                        std::function<void(const T&)> onSelected,
                                        std::function<void()> close = {}) {
  bool anyChecked = false;
  for (const auto& entry : entries) {
    if (auto* item = std::get_if<AppMenuItem<T>>(&entry); item && item->checked.has_value()) anyChecked = true;
  }
  std::vector<AppMenuGroup> groups(1);
  for (const auto& entry : entries) {
    AppMenuRowSpec row;
    row.anyChecked = anyChecked;
    if (std::holds_alternative<AppMenuDivider>(entry)) {
      if (!groups.back().rows.empty()) groups.emplace_back();
      continue;
    }
    if (auto* header = std::get_if<AppMenuHeader>(&entry)) {
      row.kind = AppMenuRowSpec::Kind::header;
      row.label = header->label;
    } else if (auto* item = std::get_if<AppMenuItem<T>>(&entry)) {
      row.kind = AppMenuRowSpec::Kind::item;
      row.label = item->label;
      row.icon = item->icon;
      row.leading = item->leading;
      row.detail = item->detail;
      row.shortcut = item->shortcut;
      row.description = item->description;
      row.tooltip = item->tooltip;
      row.enabled = item->enabled;
      row.destructive = item->destructive;
      row.accent = item->accent;
      row.checked = item->checked;
      row.key = item->key;
      row.onPress = [value = item->value, keepOpen = item->keepOpen, onSelected, close] {
        if (!keepOpen && close) close();
        if (onSelected) onSelected(value);
      };
    } else if (auto* sub = std::get_if<AppSubmenu<T>>(&entry)) {
      row.kind = AppMenuRowSpec::Kind::submenu;
      row.label = sub->label;
      row.icon = sub->icon;
      row.detail = sub->detail;
      row.enabled = sub->enabled;
      row.key = sub->key;
      row.submenu = std::make_shared<std::vector<AppMenuGroup>>(appMenuGroups(sub->entries, onSelected, close));
    } else if (auto* content = std::get_if<AppMenuContent>(&entry)) {
      row.kind = AppMenuRowSpec::Kind::content;
      row.content = content->child;
      row.key = content->key;
    }
    groups.back().rows.push_back(std::move(row));
  }
  if (groups.back().rows.empty()) groups.pop_back();
  return groups;
}

// The item a typed character chooses: the first enabled top-level item whose one-character
// shortcut matches, without regard to case; null when none.
const AppMenuRowSpec* appMenuAccelerator(const std::vector<AppMenuGroup>& groups, const QString& typed);

// --- the popup ---

// The popover that shows the groups: keyboard navigation, accelerators, submenus.
class AppMenuPopup : public QWidget {
  Q_OBJECT

 public:
  using GroupsProvider = std::function<std::vector<AppMenuGroup>()>;

  // `groups` is asked for the rows when the popup is built and for each accelerator key.
  AppMenuPopup(GroupsProvider groups, QWidget* parent = nullptr);
  ~AppMenuPopup() override;

  // Width between the bounds; exact when both are equal.
  void setWidthBounds(int minimum, int maximum);
  // Shows the popup with its top-left (or top-right for `end`) corner at the global point.
  void popupAt(QPoint global, AppMenuAlign align = AppMenuAlign::start);

  // The rows as shown, in order (tests and accessibility).
  QList<QWidget*> rowWidgets() const;
  int currentRow() const { return current_; }
  AppMenuPopup* openSubmenu() const { return submenu_; }

 Q_SIGNALS:
  void closed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  friend class AppMenuRowWidget;
  void build(const std::vector<AppMenuGroup>& groups);
  void setCurrent(int index);
  void stepCurrent(int step);
  void activate(int index);
  void openSub(int index);

  GroupsProvider provider_;
  std::vector<AppMenuGroup> groups_;
  std::vector<const AppMenuRowSpec*> specs_;  // one per row widget
  QList<QWidget*> rows_;
  int current_ = -1;
  int minWidth_ = 150;
  int maxWidth_ = 320;
  QPointer<AppMenuPopup> submenu_;
  AppMenuPopup* parentMenu_ = nullptr;
};

// --- the three forms ---

// A drop-down menu opened by a button; owns its open state.
class AppMenuButton : public QWidget {
  Q_OBJECT

 public:
  using Builder = std::function<QWidget*(QWidget* parent, std::function<void()> onPressed)>;
  struct Options {
    QString icon;             // an icon-button trigger
    QString text;             // a text-button trigger when there is neither builder nor icon
    Builder builder;
    bool enabled = true;
    AppMenuAlign align = AppMenuAlign::start;
    QString semanticLabel;
    std::function<void()> onOpen;
    QString key;
  };

  AppMenuButton(AppMenuPopup::GroupsProvider groups, Options options, QWidget* parent = nullptr);
  ~AppMenuButton() override;

  bool isOpen() const;
  void toggle();
  void close();
  QWidget* trigger() const { return trigger_; }
  AppMenuPopup* popup() const { return popup_; }

 private:
  AppMenuPopup::GroupsProvider groups_;
  Options options_;
  QWidget* trigger_ = nullptr;
  QPointer<AppMenuPopup> popup_;
  QPointer<QWidget> returnTarget_;
};

template <typename T>
AppMenuButton* makeAppMenuButton(std::function<std::vector<AppMenuEntry<T>>()> entries,
                                 std::function<void(const T&)> onSelected, AppMenuButton::Options options,
                                 QWidget* parent = nullptr) {
  auto holder = std::make_shared<QPointer<AppMenuButton>>();
  auto groups = [entries, onSelected, holder] {
    return appMenuGroups<T>(entries(), onSelected, [holder] {
      if (*holder) (*holder)->close();
    });
  };
  auto* button = new AppMenuButton(groups, std::move(options), parent);
  *holder = button;
  return button;
}

// A menu hung below a view whose open state the caller owns.
class AppMenuAnchor : public QObject {
  Q_OBJECT

 public:
  struct Options {
    AppMenuAlign align = AppMenuAlign::end;
    int width = 200;
    QString semanticLabel;
    std::function<void(bool)> onOpenChanged;
  };
  AppMenuAnchor(QWidget* child, AppMenuPopup::GroupsProvider groups, Options options);
  ~AppMenuAnchor() override;

  void setOpen(bool open);
  AppMenuPopup* popup() const { return popup_; }

 private:
  QWidget* child_;
  AppMenuPopup::GroupsProvider groups_;
  Options options_;
  QPointer<AppMenuPopup> popup_;
  bool open_ = false;
};

template <typename T>
AppMenuAnchor* makeAppMenuAnchor(QWidget* child, std::function<std::vector<AppMenuEntry<T>>()> entries,
                                 std::function<void(const T&)> onSelected, AppMenuAnchor::Options options) {
  auto onOpenChanged = options.onOpenChanged;
  auto groups = [entries, onSelected, onOpenChanged] {
    return appMenuGroups<T>(entries(), onSelected, [onOpenChanged] {
      if (onOpenChanged) onOpenChanged(false);
    });
  };
  return new AppMenuAnchor(child, groups, std::move(options));
}

// Opens the popup at a point of the context's window; `onChosen` runs once with the chosen row's
// press, `onDismissed` when it closes without one. Answers the popup.
AppMenuPopup* openContextPopup(QWidget* context, QPoint windowPosition, AppMenuPopup::GroupsProvider groups,
                               std::function<void()> onDismissed);

// A context menu at a point of the window (usually where a secondary click landed); completes
// with the chosen item's value, or nothing when the menu closes without a choice.
template <typename T>
OneShot<std::optional<T>> showAppContextMenu(QWidget* context, std::vector<AppMenuEntry<T>> entries,
                                             QPoint windowPosition) {
  OneShot<std::optional<T>> result;
  auto popup = std::make_shared<QPointer<AppMenuPopup>>();
  auto groups = [entries = std::move(entries), result, popup]() mutable {
    return appMenuGroups<T>(entries, [result, popup](const T& value) mutable {
      if (result.complete(std::optional<T>(value)) && *popup) (*popup)->close();
    });
  };
  *popup = openContextPopup(context, windowPosition, groups, [result]() mutable { result.complete(std::nullopt); });
  return result;
}

}  // namespace vexa
