#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace vexa {

class AppMenuPopup;

// One option as the select draws it, without its value.
struct AppSelectOptionView {
  QString label;
  QChar icon;                          // drawn 16 pixels before the title; null: none
  std::function<QWidget*()> leading;   // replaces the icon; also the field's prefix while selected
  QString description;
  bool enabled = true;
  QString key;
};

// The drop-down select: a field showing the chosen option that opens the option list below
// itself. Stateless: the caller hands in the selected index and receives the chosen one.
class AppSelectField : public QWidget {
  Q_OBJECT

 public:
  struct Config {
    std::vector<AppSelectOptionView> options;
    std::optional<int> selected;     // none: no option matches the value
    QString hint;
    QString semanticLabel;
    QChar icon;
    bool compact = false;
    std::function<void(int)> onChanged;  // absent: disabled
  };

  explicit AppSelectField(Config config, QWidget* parent = nullptr);
  ~AppSelectField() override;

  void setSelected(std::optional<int> index);
  std::optional<int> selected() const { return config_.selected; }
  // What the field shows: the selected label, else the hint.
  QString text() const;
  bool isOpen() const;
  AppMenuPopup* list() const;
  void open();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void choose(int index);
  void applyCompact();

  Config config_;
  struct Private;
  std::unique_ptr<Private> d_;
};

// The width a compact select needs for the labels: the widest label in the kit's small text style,
// rounded up, plus 56, plus 24 with an icon.
double appSelectCompactWidth(const QWidget* context, const QStringList& labels, bool icon = false);

template <typename T>
struct AppSelectOption {
  T value;
  QString label;
  QChar icon;
  std::function<QWidget*()> leading;
  QString description;
  bool enabled = true;
  QString key;
};

// The select over values of T; the first option whose value equals `value` is the selected one.
template <typename T>
struct AppSelect {
  T value;
  std::vector<AppSelectOption<T>> options;
  std::function<void(const T&)> onChanged;
  QString hint;
  QString semanticLabel;
  QChar icon;
  bool compact = false;

  std::optional<int> selectedIndex() const {
    for (size_t i = 0; i < options.size(); ++i) {
      if (options[i].value == value) return int(i);
    }
    return std::nullopt;
  }

  // The label of the first option with that value; else the hint; else the empty text.
  QString format(const T& of) const {
    for (const auto& option : options) {
      if (option.value == of) return option.label;
    }
    return hint;
  }

  AppSelectField* build(QWidget* parent = nullptr) const {
    AppSelectField::Config config;
    for (const auto& option : options) {
      config.options.push_back({option.label, option.icon, option.leading, option.description, option.enabled,
                                option.key});
    }
    config.selected = selectedIndex();
    config.hint = hint;
    config.semanticLabel = semanticLabel;
    config.icon = icon;
    config.compact = compact;
    if (onChanged) {
      config.onChanged = [options = options, onChanged = onChanged](int index) {
        onChanged(options[size_t(index)].value);
      };
    }
    return new AppSelectField(std::move(config), parent);
  }
};

}  // namespace vexa
