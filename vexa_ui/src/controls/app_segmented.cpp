#include "vexa_ui/src/controls/app_segmented.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "vexa_ui/src/controls/app_glyphs.h"
#include "vexa_ui/src/theme/app_theme_tokens.h"
#include "vexa_ui/src/theme/theme_data.h"
#include "vexa_ui/src/widgets/control_colors.h"
#include "vexa_ui/src/widgets/custom_tooltip.h"

namespace vexa {

namespace {

QFont segmentFont(const QWidget* widget, bool selected) {
  QFont font = widget->font();
  font.setPixelSize(13);
  font.setWeight(selected ? QFont::DemiBold : QFont::Medium);
  return font;
}

}  // namespace

AppSegmentedControl::AppSegmentedControl(Config config, QWidget* parent) : QWidget(parent), config_(std::move(config)) {
  setObjectName(config_.key.isEmpty() ? QStringLiteral("AppSegmented") : config_.key);
  setAccessibleName(QStringLiteral("Segmented control"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(0);
  for (size_t i = 0; i < config_.segments.size(); ++i) {
    auto* button = new AppSegmentButton(this, int(i), config_.segments[i]);
    button->installEventFilter(this);
    buttons_.push_back(button);
    row->addWidget(button, config_.expand ? 1 : 0);
  }
  if (!config_.expand) row->addStretch(0);
  setMinimumHeight(32);
  setSizePolicy(config_.expand ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
  setSelected(config_.selected);
}

void AppSegmentedControl::setSelected(std::optional<int> index) {
  config_.selected = index;
  for (auto* button : buttons_) {
    button->setEnabled(button->segmentEnabled());
    button->setChecked(button->isSelected());
    button->update();
  }
}

AppSegmentButton* AppSegmentedControl::segment(int index) const {
  return index >= 0 && index < count() ? buttons_[size_t(index)] : nullptr;
}

void AppSegmentedControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ThemeRef theme = themeOf(this);
  const AppThemeTokens tokens(*theme);
  const BorderSide side = tokens.popupBorderSide();
  painter.setBrush(tokens.insetColor().toQColor());
  painter.setPen(QPen(side.color.toQColor(), side.width));
  painter.drawRoundedRect(QRectF(rect()).adjusted(side.width / 2, side.width / 2, -side.width / 2, -side.width / 2), 8, 8);
}

bool AppSegmentedControl::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    for (size_t i = 0; i < buttons_.size(); ++i) {
      if (buttons_[i] == watched) return arrowKey(static_cast<QKeyEvent*>(event), int(i));
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool AppSegmentedControl::arrowKey(QKeyEvent* event, int focusedIndex) {
  // Key-ups never reach here; a repeat moves like a press.
  if (!controlEnabled()) return false;
  int step = 0;
  if (event->key() == Qt::Key_Right) step = 1;
  else if (event->key() == Qt::Key_Left) step = -1;
  else return false;
  int candidate = config_.selected.value_or(-1) + step;
  while (candidate >= 0 && candidate < count() && !config_.segments[size_t(candidate)].enabled) candidate += step;
  if (candidate < 0 || candidate >= count()) {
    event->ignore();
    return false;
  }
  config_.onChanged(candidate);
  // Focus moves one step from the focused segment, like the selection.
  if (AppSegmentButton* next = segment(focusedIndex + step)) {
    next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  }
  event->accept();
  return true;
}

void AppSegmentedControl::press(int index) {
  if (!controlEnabled() || !config_.segments[size_t(index)].enabled) return;
  if (config_.selected == std::optional<int>(index)) return;
  config_.onChanged(index);
}

AppSegmentButton::AppSegmentButton(AppSegmentedControl* control, int index, AppSegmentView view)
    : QAbstractButton(control), control_(control), index_(index), view_(std::move(view)) {
  setCheckable(true);
  setAutoExclusive(false);
  setFocusPolicy(Qt::StrongFocus);
  if (!view_.key.isEmpty()) setObjectName(view_.key);
  setText(view_.label);
  setAccessibleName(view_.label);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  const QString tip = showsIconAlone() || (view_.iconOnly && view_.icon.isNull()) ? view_.label : view_.tooltip;
  if (!tip.isEmpty()) {
    TooltipContent content;
    content.message = tip;
    content.preferBelow = true;
    new CustomTooltip(this, content);
  }
  // Checking is the caller's: a press only reports.
  connect(this, &QAbstractButton::clicked, this, [this] {
    setChecked(isSelected());
    control_->press(index_);
  });
}

bool AppSegmentButton::isSelected() const { return control_->config_.selected == std::optional<int>(index_); }

bool AppSegmentButton::segmentEnabled() const { return control_->controlEnabled() && view_.enabled; }

QColor AppSegmentButton::contentColor() const {
  const ThemeRef theme = themeOf(this);
  if (!segmentEnabled()) return theme->scheme.onSurface.withAlpha(0.38).toQColor();
  if (isSelected()) return theme->scheme.onSurface.toQColor();
  return AppThemeTokens(*theme).secondaryTextColor().toQColor();
}

QSize AppSegmentButton::sizeHint() const {
  const double sides = showsIconAlone() ? 8 : 12;
  double content = 0;
  if (showsIconAlone()) {
    content = 16;
  } else {
    content = QFontMetricsF(segmentFont(this, true)).horizontalAdvance(view_.label);
    if (!view_.icon.isNull()) content += 16 + 8;
  }
  return {int(std::ceil(content + 2 * sides)), 28};
}

QSize AppSegmentButton::minimumSizeHint() const {
  return {showsIconAlone() ? 32 : 40, 28};
}

void AppSegmentButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ThemeRef theme = themeOf(this);
  const AppThemeTokens tokens(*theme);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (isSelected()) {
    const BorderSide side = tokens.popupBorderSide();
    painter.setBrush(tokens.controlColor().toQColor());
    painter.setPen(QPen(side.color.toQColor(), side.width));
    painter.drawRoundedRect(box, 6, 6);
  } else if (underMouse() && segmentEnabled()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme->hoverColor.toQColor());
    painter.drawRoundedRect(box, 6, 6);
  }
  if (hasFocus()) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(theme->scheme.primary.toQColor(), 1.5));
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
  }
  const QColor color = contentColor();
  const double sides = showsIconAlone() ? 8 : 12;
  const QRectF inner = QRectF(rect()).adjusted(sides, 4, -sides, -4);
  if (showsIconAlone()) {
    paintGlyph(painter, inner, view_.icon, color, 16);
    return;
  }
  const QFont font = segmentFont(this, isSelected());
  const QFontMetricsF metrics(font);
  const double iconWidth = view_.icon.isNull() ? 0 : 16 + 8;
  // The label shrinks before the icon does.
  const double labelWidth = std::min(metrics.horizontalAdvance(view_.label), std::max(0.0, inner.width() - iconWidth));
  double x = inner.left() + (inner.width() - iconWidth - labelWidth) / 2;
  if (!view_.icon.isNull()) {
    paintGlyph(painter, QRectF(x, inner.top(), 16, inner.height()), view_.icon, color, 16);
    x += iconWidth;
  }
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(QRectF(x, inner.top(), labelWidth + 1, inner.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   metrics.elidedText(view_.label, Qt::ElideRight, labelWidth + 1));
}

}  // namespace vexa
