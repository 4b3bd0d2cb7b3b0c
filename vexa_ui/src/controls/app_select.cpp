#include "vexa_ui/src/controls/app_select.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

#include "vexa_ui/src/controls/app_glyphs.h"
#include "vexa_ui/src/theme/app_theme.h"
#include "vexa_ui/src/theme/theme_data.h"
#include "vexa_ui/src/widgets/app_menu.h"
#include "vexa_ui/src/widgets/control_colors.h"

namespace vexa {

namespace {

constexpr int kHeight = 32;
constexpr int kListGap = 4;
constexpr int kListMaxHeight = 320;

// The kit's small text style (that of its small select).
QFont smallFont(const QWidget* context) {
  const ComponentKitThemeRef kit = componentKitThemeOf(context);
  QFont font(kit->fontFamily);
  font.setFamilies(QStringList{kit->fontFamily} + kit->fontFallbacks);
  font.setPixelSize(int(std::lround(kit->typeScale.at(3).size)));
  return font;
}

}  // namespace

struct AppSelectField::Private {
  QPointer<AppMenuPopup> popup;
  QWidget* prefix = nullptr;  // the selected option's leading view
  bool hovered = false;
};

AppSelectField::AppSelectField(Config config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)), d_(std::make_unique<Private>()) {
  setObjectName(QStringLiteral("AppSelect"));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  setEnabled(bool(config_.onChanged));
  setAccessibleName(config_.semanticLabel);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFont(smallFont(this));
  setSelected(config_.selected);
}

AppSelectField::~AppSelectField() {
  if (d_->popup) d_->popup->deleteLater();
}

void AppSelectField::setSelected(std::optional<int> index) {
  if (index && (*index < 0 || *index >= int(config_.options.size()))) index.reset();
  config_.selected = index;
  delete d_->prefix;
  d_->prefix = nullptr;
  if (index && config_.options[size_t(*index)].leading) {
    d_->prefix = config_.options[size_t(*index)].leading();
    if (d_->prefix) {
      d_->prefix->setParent(this);
      d_->prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
      d_->prefix->setGeometry(10, (kHeight - 16) / 2, 16, 16);
      d_->prefix->show();
    }
  }
  applyCompact();
  setAccessibleDescription(text());
  update();
}

QString AppSelectField::text() const {
  if (config_.selected) return config_.options[size_t(*config_.selected)].label;
  return config_.hint;
}

bool AppSelectField::isOpen() const { return d_->popup && d_->popup->isVisible(); }

AppMenuPopup* AppSelectField::list() const { return d_->popup; }

void AppSelectField::applyCompact() {
  if (!config_.compact) return;
  QStringList labels;
  for (const auto& option : config_.options) labels << option.label;
  if (!config_.hint.isEmpty()) labels << config_.hint;
  setFixedWidth(int(appSelectCompactWidth(this, labels, !config_.icon.isNull())));
}

QSize AppSelectField::sizeHint() const {
  if (config_.compact) return {width(), kHeight};
  return {200, kHeight};
}

QSize AppSelectField::minimumSizeHint() const { return {56, kHeight}; }

void AppSelectField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ThemeRef theme = themeOf(this);
  const ControlColors colors = controlColors(this);
  const InputDecorationStyle& input = theme->controls.input;
  const bool enabled = isEnabled();
  const auto border = input.borderFor(hasFocus() || isOpen(), false, !enabled);
  QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = input.fill.toQColor();
  if (d_->hovered && enabled) fill = blend(input.hoverColor, input.fill).toQColor();
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(box, border.outline.radius, border.outline.radius);
  if (border.halo) {
    border.halo->paint(painter, box);
  } else {
    border.outline.paint(painter, box);
  }
  const QColor iconColor = enabled ? colors.onSurfaceVariant : withAlpha(colors.onSurface, 0.38);
  double x = 10;
  if (d_->prefix) {
    x += 16 + 8;
  } else if (!config_.icon.isNull()) {
    paintGlyph(painter, QRectF(x, (height() - 16) / 2.0, 16, 16), config_.icon, iconColor, 16);
    x += 16 + 8;
  } else {
    x = 12;
  }
  const bool hasValue = config_.selected.has_value();
  QColor textColor = hasValue ? colors.onSurface : input.labelColor.toQColor();
  if (!enabled) textColor = withAlpha(colors.onSurface, 0.38);
  painter.setPen(textColor);
  painter.setFont(font());
  const QRectF textRect(x, 0, std::max(0.0, width() - x - 32), height());
  painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, textRect.width()));
  paintGlyph(painter, QRectF(width() - 28, 0, 20, height()), glyph::expandMore, iconColor, 18);
}

void AppSelectField::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isEnabled()) return QWidget::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  if (isOpen()) {
    d_->popup->close();
  } else {
    open();
  }
}

void AppSelectField::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
      if (isEnabled() && !event->modifiers().testFlag(Qt::ControlModifier)) {
        open();
        return;
      }
      break;
    default:
      break;
  }
  QWidget::keyPressEvent(event);
}

void AppSelectField::enterEvent(QEnterEvent* event) {
  d_->hovered = true;
  update();
  QWidget::enterEvent(event);
}

void AppSelectField::leaveEvent(QEvent* event) {
  d_->hovered = false;
  update();
  QWidget::leaveEvent(event);
}

void AppSelectField::open() {
  if (!isEnabled() || isOpen()) return;
  const ControlColors colors = controlColors(this);
  std::vector<AppMenuEntry<int>> entries;
  for (size_t i = 0; i < config_.options.size(); ++i) {
    const auto& option = config_.options[i];
    AppMenuItem<int> item;
    item.value = int(i);
    item.label = option.label;
    if (option.leading) {
      item.leading = option.leading;
    } else if (!option.icon.isNull()) {
      const QChar icon = option.icon;
      const QColor color = colors.onSurfaceVariant;
      item.leading = [icon, color] { return new GlyphIcon(icon, 16, color); };
    }
    if (!option.description.isEmpty()) item.description = option.description;
    item.enabled = option.enabled;
    item.checked = config_.selected == std::optional<int>(int(i));
    item.key = option.key;
    entries.push_back(std::move(item));
  }
  QPointer<AppSelectField> self(this);
  auto groups = [entries, self] {
    return appMenuGroups<int>(
        entries, [self](const int& index) {
          if (self) self->choose(index);
        },
        [self] {
          if (self && self->d_->popup) self->d_->popup->close();
        });
  };
  d_->popup = new AppMenuPopup(groups, this);
  d_->popup->setAttribute(Qt::WA_DeleteOnClose);
  d_->popup->setWidthBounds(width(), width());
  d_->popup->setMaximumHeight(kListMaxHeight);
  connect(d_->popup, &AppMenuPopup::closed, this, [self] {
    if (self) {
      self->setFocus(Qt::PopupFocusReason);
      self->update();
    }
  });
  d_->popup->popupAt(mapToGlobal(QPoint(0, height() + kListGap)));
  update();
}

void AppSelectField::choose(int index) {
  // Choosing what is already chosen changes nothing.
  if (config_.selected == std::optional<int>(index) || !config_.onChanged) return;
  config_.onChanged(index);
}

double appSelectCompactWidth(const QWidget* context, const QStringList& labels, bool icon) {
  const QFontMetricsF metrics(smallFont(context));
  double widest = 0;
  for (const QString& label : labels) widest = std::max(widest, metrics.horizontalAdvance(label));
  return std::ceil(widest) + 56 + (icon ? 24 : 0);
}

}  // namespace vexa
