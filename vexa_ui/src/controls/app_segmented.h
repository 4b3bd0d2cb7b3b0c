#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace vexa {

// One segment as the control draws it, without its value.
struct AppSegmentView {
  QChar icon;
  QString label;
  QString key;
  bool enabled = true;
  QString tooltip;
  bool iconOnly = false;
};

class AppSegmentButton;

// A row of pressable segments of which one is selected. Stateless: the caller hands in the
// selected index and receives the pressed one. Arrow Left and Right move the selection to the
// next enabled segment (no wrapping); every other key passes on.
class AppSegmentedControl : public QWidget {
  Q_OBJECT

 public:
  struct Config {
    std::vector<AppSegmentView> segments;
    std::optional<int> selected;
    std::function<void(int)> onChanged;  // absent: disabled
    bool expand = false;
    QString key;
  };

  explicit AppSegmentedControl(Config config, QWidget* parent = nullptr);

  void setSelected(std::optional<int> index);
  std::optional<int> selected() const { return config_.selected; }
  bool controlEnabled() const { return bool(config_.onChanged); }
  AppSegmentButton* segment(int index) const;
  int count() const { return int(buttons_.size()); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class AppSegmentButton;
  bool arrowKey(QKeyEvent* event, int focusedIndex);
  void press(int index);

  Config config_;
  std::vector<AppSegmentButton*> buttons_;
};

// One segment (a focusable button in a mutually exclusive group).
class AppSegmentButton : public QAbstractButton {
  Q_OBJECT

 public:
  AppSegmentButton(AppSegmentedControl* control, int index, AppSegmentView view);
  bool isSelected() const;
  bool segmentEnabled() const;
  QColor contentColor() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool showsIconAlone() const { return view_.iconOnly && !view_.icon.isNull(); }

  AppSegmentedControl* control_;
  int index_;
  AppSegmentView view_;
};

template <typename T>
struct AppSegment {
  T value;
  QString label;
  QChar icon;
  QString key;
  bool enabled = true;
  QString tooltip;
  bool iconOnly = false;
};

// The segmented control over values of T; values are compared by equality.
template <typename T>
struct AppSegmented {
  T value;
  std::vector<AppSegment<T>> segments;
  std::function<void(const T&)> onChanged;
  bool expand = false;
  QString key;

  std::optional<int> selectedIndex() const {
    for (size_t i = 0; i < segments.size(); ++i) {
      if (segments[i].value == value) return int(i);
    }
    return std::nullopt;
  }

  AppSegmentedControl* build(QWidget* parent = nullptr) const {
    AppSegmentedControl::Config config;
    for (const auto& s : segments) config.segments.push_back({s.icon, s.label, s.key, s.enabled, s.tooltip, s.iconOnly});
    config.selected = selectedIndex();
    if (onChanged) {
      config.onChanged = [segments = segments, onChanged = onChanged](int index) {
        onChanged(segments[size_t(index)].value);
      };
    }
    config.expand = expand;
    config.key = key;
    return new AppSegmentedControl(std::move(config), parent);
  }
};

}  // namespace vexa
