#include "vexa_ui/src/widgets/error_edge.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include "vexa_chat/src/describe_error.h"
#include "vexa_ui/src/theme/theme_styles.h"
#include "vexa_ui/src/widgets/control_colors.h"
#include "vexa_ui/src/widgets/custom_tooltip.h"
#include "vexa_ui/src/widgets/notice_text.h"

namespace vexa {

namespace {

// The error mark: a ring with an exclamation mark, in the theme's error colour.
class ErrorIcon : public QWidget {
 public:
  explicit ErrorIcon(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = controlColors(this).error;
    painter.setPen(QPen(color, 1.5));
    painter.drawEllipse(QRectF(1.75, 1.75, 12.5, 12.5));
    painter.drawLine(QPointF(8, 4.75), QPointF(8, 9));
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(8, 11.25), 0.9, 0.9);
  }
};

enum class Glyph { copy, dismiss };

QIcon glyphIcon(Glyph glyph, const QColor& color) {
  QPixmap pixmap(32, 32);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  if (glyph == Glyph::copy) {
    painter.drawRoundedRect(QRectF(5.5, 5.5, 8, 8), 1.5, 1.5);
    painter.drawPolyline(QPolygonF({QPointF(3, 10.5), QPointF(2.5, 10.5), QPointF(2.5, 2.5), QPointF(10.5, 2.5), QPointF(10.5, 3)}));
  } else {
    painter.drawLine(QPointF(4, 4), QPointF(12, 12));
    painter.drawLine(QPointF(12, 4), QPointF(4, 12));
  }
  return QIcon(pixmap);
}

QToolButton* compactButton(Glyph glyph, const QString& tip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(glyphIcon(glyph, controlColors(parent).onSurface));
  const IconButtonStyle style = AppIconButtonStyle::compact();
  button->setIconSize(QSize(int(style.iconSize), int(style.iconSize)));
  button->setProperty("glyph", int(glyph));
  button->setAutoRaise(true);
  button->setFixedSize(style.fixedSize.toSize());
  button->setAccessibleName(tip);
  CustomTooltip::attach(button, tip);
  return button;
}

}  // namespace

ErrorEdge::ErrorEdge(QWidget* parent)
    : QWidget(parent),
      label_(new NoticeText(QString(), this)),
      icon_(new ErrorIcon(this)),
      copy_(compactButton(Glyph::copy, QStringLiteral("Copy"), this)),
      dismiss_(compactButton(Glyph::dismiss, QStringLiteral("Dismiss"), this)) {
  setObjectName(QStringLiteral("error-edge"));
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  label_->setMaxLines(1);
  QFont f = label_->font();
  f.setPixelSize(13);
  label_->setFont(f);
  label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 2, 4, 3);
  layout->setSpacing(6);
  layout->addWidget(icon_, 0, Qt::AlignVCenter);
  layout->addWidget(label_, 1);
  layout->addWidget(copy_);
  layout->addWidget(dismiss_);
  dismiss_->setEnabled(false);  // until a dismiss action is given
  connect(copy_, &QToolButton::clicked, this, [this] {
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(message_);
  });
  connect(dismiss_, &QToolButton::clicked, this, [this] {
    // A copy: the action may replace or delete this bar.
    auto action = onDismiss_;
    Q_EMIT dismissed();
    if (action) action();
  });
}

QString ErrorEdge::describe(const QString& text) {
  QString described = text.trimmed();
  static const QString prefix = QStringLiteral("Exception: ");
  if (described.startsWith(prefix)) described = described.mid(prefix.size());
  return described;
}

QString ErrorEdge::describe(const std::exception_ptr& error) {
  return error ? describe(describeError(error)) : QString();
}

void ErrorEdge::setError(const std::exception_ptr& error) { setMessage(describeError(error)); }

void ErrorEdge::setMessage(const QString& message) {
  const QString described = describe(message);
  if (described == message_) return;
  message_ = described;
  label_->setNotice(message_.section(QLatin1Char('\n'), 0, 0));
  TooltipContent tip;
  tip.message = message_;
  if (auto* tooltip = CustomTooltip::of(label_)) {
    tooltip->setContent(tip);
  } else if (!message_.isEmpty()) {
    new CustomTooltip(label_, tip);
  }
  setAccessibleDescription(message_);
  // A live region: the new error is announced.
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
  }
}

QString ErrorEdge::shownLine() const { return label_->text(); }

void ErrorEdge::setOnDismiss(std::function<void()> onDismiss) {
  onDismiss_ = std::move(onDismiss);
  dismiss_->setEnabled(bool(onDismiss_));
}

void ErrorEdge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const ControlColors colors = controlColors(this);
  painter.fillRect(rect(), colors.popup);
  painter.fillRect(QRect(0, height() - 1, width(), 1), colors.subtleBorder);
}

void ErrorEdge::showEvent(QShowEvent* event) {
  const QColor onSurface = controlColors(this).onSurface;
  copy_->setIcon(glyphIcon(Glyph::copy, onSurface));
  dismiss_->setIcon(glyphIcon(Glyph::dismiss, onSurface));
  QWidget::showEvent(event);
}

}  // namespace vexa
