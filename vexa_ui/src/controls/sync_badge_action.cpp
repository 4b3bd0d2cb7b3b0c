#include "vexa_ui/src/controls/sync_badge_action.h"

#include <QHBoxLayout>
#include <QPainter>

#include "vexa_ui/src/controls/app_glyphs.h"
#include "vexa_ui/src/theme/app_theme_tokens.h"
#include "vexa_ui/src/theme/theme_data.h"
#include "vexa_ui/src/widgets/custom_tooltip.h"

namespace vexa {

QString SyncBadgeAction::badgeText(std::optional<int> count) {
  if (!count || *count <= 0) return {};
  return *count > 99 ? QStringLiteral("99+") : QString::number(*count);
}

SyncBadgeAction::SyncBadgeAction(const QString& label, QChar icon, std::optional<int> count,
                                 std::function<void()> action, const QString& tooltip, bool labelled, QWidget* parent)
    : QAbstractButton(parent), label_(label), icon_(icon), count_(count), labelled_(labelled) {
  setObjectName(QStringLiteral("sync-") + label.toLower());
  setText(label);
  setAccessibleName(label);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  setEnabled(bool(action));
  setMinimumSize(40, 40);
  CustomTooltip::attach(this, tooltip);
  if (action) connect(this, &QAbstractButton::clicked, this, action);
}

QSize SyncBadgeAction::sizeHint() const {
  QFont f = font();
  f.setPixelSize(12);
  const int labelWidth = labelled_ ? QFontMetrics(f).horizontalAdvance(label_) : 0;
  const int sides = labelled_ ? 12 : 8;
  return {std::max(40, std::max(20, labelWidth) + 2 * sides), labelled_ ? 4 + 20 + 2 + 15 + 4 : 40};
}

void SyncBadgeAction::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ThemeRef theme = themeOf(this);
  const ColorScheme& s = theme->scheme;
  const bool enabled = isEnabled();
  if (enabled && (underMouse() || hasFocus())) {
    painter.setPen(hasFocus() ? QPen(s.primary.toQColor(), 1.5) : Qt::NoPen);
    painter.setBrush(theme->hoverColor.toQColor());
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
  }
  const QColor color = enabled ? AppThemeTokens(*theme).secondaryTextColor().toQColor()
                               : s.onSurface.withAlpha(0.38).toQColor();
  const double contentHeight = labelled_ ? 20 + 2 + 15 : 20;
  const QRectF icon((width() - 20) / 2.0, (height() - contentHeight) / 2.0, 20, 20);
  paintGlyph(painter, icon, icon_, color, 20);
  if (labelled_) {
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    painter.setFont(f);
    painter.setPen(color);
    painter.drawText(QRectF(0, icon.bottom() + 2, width(), 15), Qt::AlignHCenter | Qt::AlignTop, label_);
  }
  const QString badge = badgeText(count_);
  if (!badge.isEmpty()) {
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::Bold);
    painter.setFont(f);
    const double w = std::max(15.0, QFontMetricsF(f).horizontalAdvance(badge) + 4);
    const QRectF box(icon.left() + 18 - w / 2 + 4, icon.top() - (labelled_ ? 4 : 2), w, 15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(enabled ? s.primary.toQColor() : s.outlineVariant.toQColor());
    painter.drawRoundedRect(box, 7.5, 7.5);
    painter.setPen(enabled ? s.onPrimary.toQColor() : s.onSurface.withAlpha(0.38).toQColor());
    painter.drawText(box, Qt::AlignCenter, badge);
  }
}

namespace {
class ThinDivider : public QWidget {
 public:
  explicit ThinDivider(QWidget* parent) : QWidget(parent) { setFixedSize(4, 20); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(QRect(1, 0, 1, 20), themeOf(this)->scheme.outlineVariant.toQColor());
  }
};
}  // namespace

SyncActions::SyncActions(QList<QWidget*> actions, bool labelled, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (int i = 0; i < actions.size(); ++i) {
    if (labelled && i > 0) {
      row->addWidget(new ThinDivider(this), 0, Qt::AlignVCenter);
      ++dividers_;
    }
    row->addWidget(actions[i]);
  }
}

}  // namespace vexa
