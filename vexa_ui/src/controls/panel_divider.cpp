#include "vexa_ui/src/controls/panel_divider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "vexa_ui/src/theme/theme_data.h"
#include "vexa_ui/src/widgets/custom_tooltip.h"

namespace vexa {

namespace {
constexpr int kThickness = 8;
constexpr double kAccessibleStep = 10;
}  // namespace

PanelDivider::PanelDivider(Config config, QWidget* parent) : QWidget(parent), config_(std::move(config)) {
  setObjectName(config_.key.isEmpty() ? QStringLiteral("PanelDivider") : config_.key);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  setCursor(config_.axis == Qt::Horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
  if (config_.axis == Qt::Horizontal) {
    setFixedWidth(kThickness);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  } else {
    setFixedHeight(kThickness);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  setAccessibleName(config_.label);
  setAccessibleDescription(valueText(config_.value));
  TooltipContent tip;
  tip.message = config_.label + QStringLiteral(" · Drag or use arrow keys to resize. Double-click or Home to reset.");
  new CustomTooltip(this, tip);
}

void PanelDivider::setValue(double value) {
  config_.value = value;
  setAccessibleDescription(valueText(value));
}

QString PanelDivider::valueText(double value) {
  return QString::number(static_cast<long long>(std::round(value))) + QStringLiteral(" pixels");
}

QString PanelDivider::increasedValueText() const { return valueText(clamp(config_.value + kAccessibleStep)); }
QString PanelDivider::decreasedValueText() const { return valueText(clamp(config_.value - kAccessibleStep)); }
void PanelDivider::increase() { change(config_.value + kAccessibleStep); }
void PanelDivider::decrease() { change(config_.value - kAccessibleStep); }

QSize PanelDivider::sizeHint() const { return {kThickness, kThickness}; }

double PanelDivider::clamp(double x) const { return std::clamp(x, config_.min, config_.max); }

void PanelDivider::setData(const PanelDividerData& data) {
  if (data == data_) return;
  data_ = data;
  QWidget::update();
}

void PanelDivider::change(double x) {
  const double c = clamp(x);
  if (data_.dragging) {
    PanelDividerData next = data_;
    next.dragValue = c;
    setData(next);
  }
  if (config_.onChanged) config_.onChanged(c);
}

void PanelDivider::start() {
  PanelDividerData next = data_;
  next.dragging = true;
  next.dragValue = clamp(config_.value);
  setData(next);
}

void PanelDivider::update(double delta) {
  const double base = data_.dragValue.value_or(config_.value);
  change(base + (config_.reversed ? -delta : delta));
}

void PanelDivider::end() {
  clearFocus();
  PanelDividerData next = data_;
  next.focused = false;
  next.dragging = false;
  next.dragValue.reset();
  next.hover = false;
  setData(next);
}

double PanelDivider::along(const QPointF& point) const {
  return config_.axis == Qt::Horizontal ? point.x() : point.y();
}

void PanelDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& scheme = themeOf(this)->scheme;
  const bool active = data_.active();
  if (active) painter.fillRect(rect(), scheme.primary.withAlpha(0.12).toQColor());
  const double thick = active ? 2 : 1;
  QColor line = active ? scheme.primary.toQColor()
                       : (config_.showIdleLine ? scheme.outlineVariant.toQColor() : QColor(Qt::transparent));
  const bool horizontal = config_.axis == Qt::Horizontal;
  if (horizontal) {
    painter.fillRect(QRectF((width() - thick) / 2, 0, thick, height()), line);
  } else {
    painter.fillRect(QRectF(0, (height() - thick) / 2, width(), thick), line);
    const QColor grip = active ? scheme.primary.toQColor() : scheme.outlineVariant.toQColor();
    painter.setPen(Qt::NoPen);
    painter.setBrush(grip);
    painter.drawRoundedRect(QRectF((width() - 28) / 2.0, (height() - 3) / 2.0, 28, 3), 1.5, 1.5);
  }
}

void PanelDivider::enterEvent(QEnterEvent* event) {
  PanelDividerData next = data_;
  next.hover = true;
  setData(next);
  QWidget::enterEvent(event);
}

void PanelDivider::leaveEvent(QEvent* event) {
  PanelDividerData next = data_;
  next.hover = false;
  setData(next);
  QWidget::leaveEvent(event);
}

void PanelDivider::focusInEvent(QFocusEvent* event) {
  PanelDividerData next = data_;
  next.focused = true;
  setData(next);
  QWidget::focusInEvent(event);
}

void PanelDivider::focusOutEvent(QFocusEvent* event) {
  PanelDividerData next = data_;
  next.focused = false;
  setData(next);
  QWidget::focusOutEvent(event);
}

void PanelDivider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  pressAt_ = along(event->globalPosition());
  lastAt_.reset();
}

void PanelDivider::mouseMoveEvent(QMouseEvent* event) {
  if (!pressAt_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  const double at = along(event->globalPosition());
  if (!lastAt_) {
    start();
    lastAt_ = *pressAt_;
  }
  const double delta = at - *lastAt_;
  lastAt_ = at;
  if (delta != 0) update(delta);
}

void PanelDivider::mouseReleaseEvent(QMouseEvent* event) {
  const bool dragged = lastAt_.has_value();
  pressAt_.reset();
  lastAt_.reset();
  if (dragged) end();
  QWidget::mouseReleaseEvent(event);
}

void PanelDivider::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    change(config_.resetValue);
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}

void PanelDivider::keyPressEvent(QKeyEvent* event) {
  double d = event->modifiers().testFlag(Qt::ShiftModifier) ? config_.shiftStep : config_.step;
  if (config_.reversed) d = -d;
  const bool horizontal = config_.axis == Qt::Horizontal;
  const int key = event->key();
  // Keys start from the caller's size, never from a drag's.
  if (key == (horizontal ? Qt::Key_Left : Qt::Key_Up)) {
    change(config_.value - d);
  } else if (key == (horizontal ? Qt::Key_Right : Qt::Key_Down)) {
    change(config_.value + d);
  } else if (key == Qt::Key_Home) {
    change(config_.resetValue);
  } else {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace vexa
