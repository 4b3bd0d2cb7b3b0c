#include "vexa_ui/src/controls/small_controls.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include "vexa_ui/src/controls/app_glyphs.h"
#include "vexa_ui/src/theme/app_theme_tokens.h"
#include "vexa_ui/src/theme/theme_data.h"
#include "vexa_ui/src/widgets/activity_indicators.h"
#include "vexa_ui/src/widgets/control_colors.h"

namespace vexa {

// --- hover reveal ---

HoverReveal::HoverReveal(QWidget* content, std::function<void(bool)> onRevealed, QWidget* parent)
    : QWidget(parent), onRevealed_(std::move(onRevealed)) {
  setAttribute(Qt::WA_Hover);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (content) layout->addWidget(content);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    set(hover_, now && isAncestorOf(now));
  });
  if (onRevealed_) onRevealed_(false);
}

void HoverReveal::set(bool hover, bool focused) {
  if (hover == hover_ && focused == focused_) return;
  const bool was = revealed();
  hover_ = hover;
  focused_ = focused;
  if (was != revealed() && onRevealed_) onRevealed_(revealed());
}

void HoverReveal::enterEvent(QEnterEvent* event) {
  set(true, focused_);
  QWidget::enterEvent(event);
}

void HoverReveal::leaveEvent(QEvent* event) {
  set(false, focused_);
  QWidget::leaveEvent(event);
}

// --- reveal slot ---

RevealSlot::RevealSlot(QWidget* child, bool visible, QWidget* parent) : QWidget(parent), child_(child), visible_(visible) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  QSizePolicy policy = child_->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  child_->setSizePolicy(policy);
  layout->addWidget(child_);
  child_->setVisible(visible_);
}

void RevealSlot::setRevealed(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  child_->setVisible(visible);
}

// --- disclosure ---

void AppExpansionController::setExpanded(bool expanded) {
  if (expanded == expanded_) return;
  expanded_ = expanded;
  Q_EMIT expandedChanged(expanded);
}

namespace {

class DisclosureHeader : public QAbstractButton {
 public:
  DisclosureHeader(QWidget* header, AppExpansionController* controller, QWidget* parent)
      : QAbstractButton(parent), controller_(controller) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(32);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 8, 0);
    row->setSpacing(8);
    chevron_ = new GlyphIcon(glyph::chevronRight, 16, controlColors(parent).secondaryText, this);
    row->addWidget(chevron_);
    if (header) {
      header->setAttribute(Qt::WA_TransparentForMouseEvents);
      row->addWidget(header, 1);
      setAccessibleName(header->accessibleName());
    }
  }
  void refresh() {
    // A quarter turn while open.
    chevron_->setGlyph(controller_->isExpanded() ? QChar(glyph::expandMore) : QChar(glyph::chevronRight));
    setAccessibleDescription(controller_->isExpanded() ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeRef theme = themeOf(this);
    if (underMouse() || hasFocus()) {
      painter.setPen(hasFocus() ? QPen(theme->scheme.primary.toQColor(), 1.5) : Qt::NoPen);
      painter.setBrush(theme->hoverColor.toQColor());
      painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
  }

 private:
  AppExpansionController* controller_;
  GlyphIcon* chevron_;
};

}  // namespace

AppDisclosure::AppDisclosure(QWidget* header, QList<QWidget*> children, AppExpansionController* controller,
                             QWidget* parent)
    : QWidget(parent), controller_(controller ? controller : new AppExpansionController(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* button = new DisclosureHeader(header, controller_, this);
  header_ = button;
  column->addWidget(header_);
  body_ = new QWidget(this);
  auto* bodyLayout = new QVBoxLayout(body_);
  bodyLayout->setContentsMargins(24, 4, 0, 0);
  for (QWidget* child : children) bodyLayout->addWidget(child);
  column->addWidget(body_);
  connect(header_, &QAbstractButton::clicked, controller_, &AppExpansionController::toggle);
  connect(controller_, &AppExpansionController::expandedChanged, this, [this] { apply(); });
  apply();
}

void AppDisclosure::apply() {
  // Hidden while collapsed: its fields keep their state but Tab passes them by.
  body_->setVisible(controller_->isExpanded());
  static_cast<DisclosureHeader*>(header_)->refresh();
}

// --- checkbox ---

AppCheckbox::AppCheckbox(Config config, QWidget* parent) : QAbstractButton(parent), config_(std::move(config)) {
  setObjectName(QStringLiteral("AppCheckbox"));
  setFocusPolicy(Qt::StrongFocus);
  setEnabled(bool(config_.onChanged));
  setText(config_.label);
  setAccessibleName(config_.ownSemantics ? config_.semanticsLabel : config_.label);
  if (config_.trailing) {
    config_.trailing->setParent(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(config_.trailing, 0, Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (config_.onChanged) config_.onChanged(config_.value != std::optional<bool>(true));
  });
  setValue(config_.value);
}

void AppCheckbox::setValue(std::optional<bool> value) {
  config_.value = value;
  setCheckable(true);
  setChecked(value.value_or(false));
  setAccessibleDescription(!value ? QStringLiteral("mixed") : *value ? QStringLiteral("checked") : QStringLiteral("not checked"));
  update();
}

QSize AppCheckbox::sizeHint() const {
  const QFontMetrics metrics(font());
  int w = textLeft() + metrics.horizontalAdvance(config_.label);
  if (!config_.description.isEmpty()) w = std::max(w, textLeft() + metrics.horizontalAdvance(config_.description));
  if (config_.trailing) w += 8 + config_.trailing->sizeHint().width();
  const int h = config_.description.isEmpty() ? 24 : 40;
  return {w, h};
}

void AppCheckbox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ThemeRef theme = themeOf(this);
  const ControlColors colors = controlColors(this);
  const bool enabled = isEnabled();
  const bool on = config_.value != std::optional<bool>(false);
  const QRectF box(3, 4, 16, 16);
  const QColor accent = enabled ? colors.primary : withAlpha(colors.onSurface, 0.38);
  if (hasFocus()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(colors.primary, 0.2));
    painter.drawRoundedRect(box.adjusted(-3, -3, 3, 3), 6, 6);
  }
  if (on) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawRoundedRect(box, 4, 4);
    paintGlyph(painter, box, config_.value ? QChar(glyph::check) : QChar(glyph::remove),
               theme->scheme.onPrimary.toQColor(), 14);
  } else {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(enabled ? colors.onSurfaceVariant : withAlpha(colors.onSurface, 0.38), 1.5));
    painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
  }
  const int right = width() - (config_.trailing ? config_.trailing->width() + 8 : 0);
  painter.setPen(enabled ? colors.onSurface : withAlpha(colors.onSurface, 0.38));
  painter.setFont(font());
  painter.drawText(QRect(textLeft(), 0, right - textLeft(), 24), Qt::AlignVCenter | Qt::AlignLeft, config_.label);
  if (!config_.description.isEmpty()) {
    QFont small = font();
    small.setPixelSize(12);
    painter.setFont(small);
    painter.setPen(enabled ? colors.secondaryText : withAlpha(colors.onSurface, 0.38));
    painter.drawText(QRect(textLeft(), 22, right - textLeft(), 18), Qt::AlignVCenter | Qt::AlignLeft,
                     config_.description);
  }
}

// --- switch ---

AppSwitch::AppSwitch(bool value, std::function<void(bool)> onChanged, const QString& semanticsLabel, QWidget* parent)
    : QAbstractButton(parent), value_(value), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("AppSwitch"));
  setFocusPolicy(Qt::StrongFocus);
  setCheckable(true);
  setChecked(value);
  setEnabled(bool(onChanged_));
  setAccessibleName(semanticsLabel);
  setFixedSize(sizeHint());
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onChanged_) onChanged_(!value_);
  });
}

void AppSwitch::setValue(bool value) {
  value_ = value;
  setChecked(value);
  update();
}

void AppSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ThemeRef theme = themeOf(this);
  const ColorScheme& s = theme->scheme;
  const bool enabled = isEnabled();
  const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
  QColor trackColor = value_ ? s.primary.toQColor() : s.surfaceContainerHighest.toQColor();
  QColor thumb = value_ ? s.onPrimary.toQColor() : s.outline.toQColor();
  if (!enabled) {
    trackColor = s.onSurface.withAlpha(0.12).toQColor();
    thumb = s.onSurface.withAlpha(0.38).toQColor();
  }
  painter.setPen(value_ ? Qt::NoPen : QPen(enabled ? s.outline.toQColor() : thumb, 1.5));
  painter.setBrush(trackColor);
  painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  if (hasFocus()) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(s.primary.withAlpha(0.5).toQColor(), 2));
    painter.drawRoundedRect(track.adjusted(-1, -1, 1, 1), track.height() / 2 + 1, track.height() / 2 + 1);
  }
  const double d = value_ ? track.height() - 6 : track.height() - 10;
  const double cx = value_ ? track.right() - track.height() / 2 : track.left() + track.height() / 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(thumb);
  painter.drawEllipse(QPointF(cx, track.center().y()), d / 2, d / 2);
}

// --- new-line key ---

bool NewLineKey::matches(const QKeyEvent* event, bool composing) {
  if (event->type() != QEvent::KeyPress) return false;
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
  const auto mods = event->modifiers();
  if (mods.testFlag(Qt::ControlModifier) || mods.testFlag(Qt::MetaModifier)) return false;
  if (!mods.testFlag(Qt::ShiftModifier) && !mods.testFlag(Qt::AltModifier)) return false;
  return !composing;
}

void NewLineKey::insert(QPlainTextEdit* field) {
  // One edit block: the selection goes and the break comes in one undo step.
  QTextCursor cursor = field->textCursor();
  cursor.insertText(QStringLiteral("\n"));
  field->setTextCursor(cursor);
}

void NewLineKey::insert(QTextEdit* field) {
  QTextCursor cursor = field->textCursor();
  cursor.insertText(QStringLiteral("\n"));
  field->setTextCursor(cursor);
}

// --- progress edge ---

ProgressEdge::ProgressEdge(QWidget* child, bool active, std::optional<double> value, QWidget* parent)
    : QWidget(parent), active_(active) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
  bar_ = new AppProgressBar(value, 2, this);
  bar_->setObjectName(QStringLiteral("progress-edge-bar"));
  bar_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setActive(active, value);
}

void ProgressEdge::setActive(bool active, std::optional<double> value) {
  active_ = active;
  bar_->setValue(value);
  bar_->setVisible(active);
  bar_->raise();
}

void ProgressEdge::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  bar_->setGeometry(0, 0, width(), 2);
}

// --- escape closes ---

EscapeCloses::EscapeCloses(QWidget* dialog) : QObject(dialog), dialog_(dialog) {
  // Keys the focused field leaves alone travel up to the dialog.
  dialog->installEventFilter(this);
}

bool EscapeCloses::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || (widget != dialog_ && !dialog_->isAncestorOf(widget))) return false;
  // A popup of the dialog (a select's list) closes first.
  if (QApplication::activePopupWidget()) return false;
  if (auto* dialog = qobject_cast<QDialog*>(dialog_)) {
    dialog->reject();
  } else {
    dialog_->close();
  }
  return true;
}

// --- labelled field ---

LabeledField::LabeledField(const QString& label, QWidget* field, QWidget* parent) : QWidget(parent), field_(field) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  label_ = new QLabel(label, this);
  label_->setTextFormat(Qt::PlainText);
  QFont font = label_->font();
  font.setPixelSize(12);
  font.setWeight(QFont::Medium);
  label_->setFont(font);
  label_->setStyleSheet(QStringLiteral("color: %1;").arg(controlColors(parent).secondaryText.name()));
  label_->setBuddy(field);
  column->addWidget(label_);
  column->addWidget(field);
  field->setAccessibleName(label);
}

}  // namespace vexa
