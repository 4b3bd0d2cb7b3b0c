#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace vexa {

// The divider's transient interaction state.
struct PanelDividerData {
  bool hover = false;
  bool focused = false;
  bool dragging = false;
  std::optional<double> dragValue;
  bool operator==(const PanelDividerData&) const = default;
  bool active() const { return hover || focused || dragging; }
};

// The bar with which the user resizes a pane: dragged with the pointer, moved with the arrow keys,
// reset by double-click or Home. It keeps no size of its own: the caller passes the size in and
// receives every new size, clamped to [min, max]. Unlike QSplitter, it never rewrites the size
// when the window shrinks.
class PanelDivider : public QWidget {
  Q_OBJECT

 public:
  struct Config {
    QString label;
    double value = 0;
    double min = 0;
    double max = 0;
    double resetValue = 0;
    std::function<void(double)> onChanged;
    Qt::Orientation axis = Qt::Horizontal;  // horizontal: a vertical bar that changes a width
    double step = 10;
    double shiftStep = 1;
    bool reversed = false;
    bool showIdleLine = true;
    QString key;
  };

  explicit PanelDivider(Config config, QWidget* parent = nullptr);

  void setValue(double value);
  double value() const { return config_.value; }
  const PanelDividerData& data() const { return data_; }
  const Config& config() const { return config_; }

  // The accessible value text: the size rounded half away from zero, then " pixels".
  static QString valueText(double value);
  QString increasedValueText() const;
  QString decreasedValueText() const;
  // The accessible increase and decrease actions (always 10 pixels).
  void increase();
  void decrease();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  double clamp(double x) const;
  void change(double x);
  void start();
  void update(double delta);
  void end();
  void setData(const PanelDividerData& data);
  double along(const QPointF& point) const;

  Config config_;
  PanelDividerData data_;
  std::optional<double> pressAt_;
  std::optional<double> lastAt_;
};

}  // namespace vexa
