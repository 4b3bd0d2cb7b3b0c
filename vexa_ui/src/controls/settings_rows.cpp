#include "vexa_ui/src/controls/settings_rows.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "vexa_ui/src/controls/app_glyphs.h"
#include "vexa_ui/src/theme/app_theme_tokens.h"
#include "vexa_ui/src/theme/file_type_style.h"
#include "vexa_ui/src/theme/theme_data.h"
#include "vexa_ui/src/widgets/activity_indicators.h"
#include "vexa_ui/src/widgets/control_colors.h"
#include "vexa_ui/src/widgets/custom_tooltip.h"

namespace vexa {

namespace {

QColor disabledColor(const QWidget* widget) { return themeOf(widget)->scheme.onSurface.withAlpha(0.38).toQColor(); }

QScrollArea* scrolling(QWidget* content, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidget(content);
  area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  return area;
}

}  // namespace

SettingsPane* SettingsPane::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* pane = qobject_cast<const SettingsPane*>(w)) return const_cast<SettingsPane*>(pane);
  }
  return nullptr;
}

QString settingsGroupLabel(SettingsGroupKind kind) {
  switch (kind) {
    case SettingsGroupKind::workspace: return QStringLiteral("This workspace");
    case SettingsGroupKind::general: return QStringLiteral("General");
    case SettingsGroupKind::agents: return QStringLiteral("Agents");
    case SettingsGroupKind::devices: return QStringLiteral("Devices");
  }
  return {};
}

QString toString(SettingsGroupKind kind) {
  static const char* names[] = {"workspace", "general", "agents", "devices"};
  return QStringLiteral("SettingsGroupKind.") + QLatin1String(names[int(kind)]);
}

QWidget* showSettingsDialog(QWidget* host, const SettingsDialogConfig& config) {
  if (SettingsPane::of(host)) {
    auto* body = new QWidget(host);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    QWidget* content = config.content ? config.content() : new QWidget;
    auto* area = scrolling(content, body);
    area->setMaximumWidth(int(config.width + 80));
    column->addWidget(area, 1, Qt::AlignLeft);
    if (!config.actions.empty()) {
      auto* row = new QHBoxLayout;
      row->addStretch(1);
      for (const auto& action : config.actions) row->addWidget(action());
      column->addLayout(row);
    }
    if (host->layout()) host->layout()->addWidget(body);
    return body;
  }
  auto* dialog = new QDialog(host ? host->window() : nullptr);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(config.title);
  dialog->setModal(true);
  auto* column = new QVBoxLayout(dialog);
  auto* title = plainLabel(config.title, 20, 600, TextRole::onSurface, dialog);
  title->setObjectName(QStringLiteral("dialog-title"));
  column->addWidget(title);
  QWidget* content = config.content ? config.content() : new QWidget;
  auto* area = scrolling(content, dialog);
  area->setFixedWidth(int(config.width));
  column->addWidget(area, 1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (const auto& action : config.actions) row->addWidget(action());
  auto* close = new QPushButton(config.closeLabel, dialog);
  close->setAutoDefault(false);
  if (!config.closeKey.isEmpty()) close->setObjectName(config.closeKey);
  close->setProperty("variant", config.closePrimary ? QStringLiteral("filled") : QStringLiteral("text"));
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
  row->addWidget(close);
  column->addLayout(row);
  dialog->open();
  if (config.closeAutofocus) close->setFocus(Qt::OtherFocusReason);
  return dialog;
}

// --- group ---

namespace {

class GroupCard : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeRef theme = themeOf(this);
    const AppThemeTokens tokens(*theme);
    const BorderSide side = tokens.popupBorderSide();
    painter.setBrush(tokens.cardColor().toQColor());
    painter.setPen(QPen(tokens.subtleBorderColor().toQColor(), side.width));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }
};

class RowDivider : public QWidget {
 public:
  explicit RowDivider(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settings-divider"));
    setFixedHeight(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect().adjusted(12, 0, -12, 0), AppThemeTokens(*themeOf(this)).subtleBorderColor().toQColor());
  }
};

}  // namespace

SettingsGroup::SettingsGroup(const QString& title, const QString& subtitle, QWidget* trailing, QList<QWidget*> rows,
                             QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  if (!title.isEmpty() || trailing) {
    auto* header = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    if (!title.isEmpty()) texts->addWidget(plainLabel(title, 13, 600, TextRole::onSurface, this));
    if (!subtitle.isEmpty()) texts->addWidget(plainLabel(subtitle, 12, 400, TextRole::secondary, this));
    header->addLayout(texts, 1);
    if (trailing) header->addWidget(trailing, 0, Qt::AlignBottom);
    column->addLayout(header);
  }
  auto* card = new GroupCard(this);
  card->setObjectName(QStringLiteral("settings-card"));
  auto* cardLayout = new QVBoxLayout(card);
  cardLayout->setContentsMargins(1, 1, 1, 1);
  cardLayout->setSpacing(0);
  for (int i = 0; i < rows.size(); ++i) {
    if (i > 0) {
      cardLayout->addWidget(new RowDivider(card));
      ++dividers_;
    }
    cardLayout->addWidget(rows[i]);
  }
  column->addWidget(card);
}

// --- settings row ---

SettingsRow::SettingsRow(Config config, QWidget* parent) : QWidget(parent), config_(std::move(config)) {
  const ControlColors colors = controlColors(parent);
  const QColor off = disabledColor(parent);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 8);
  column->setSpacing(12);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  if (!config_.leading.isNull()) {
    const QColor leading = config_.leadingColor.isValid() ? config_.leadingColor : colors.secondaryText;
    row->addWidget(new GlyphIcon(config_.leading, 18, config_.enabled ? leading : off, this));
  }
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = plainLabel(config_.title, 13.5, 500, config_.enabled ? TextRole::onSurface : TextRole::disabled, this);
  texts->addWidget(title_);
  if (!config_.subtitle.isEmpty()) {
    auto* subtitle = plainLabel(config_.subtitle, 12, 400, config_.enabled ? TextRole::secondary : TextRole::disabled, this);
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
  }
  row->addLayout(texts, 1);
  if (config_.trailing) {
    if (config_.trailingWidth) config_.trailing->setFixedWidth(int(*config_.trailingWidth));
    row->addWidget(config_.trailing);
  }
  column->addLayout(row);
  if (config_.below) column->addWidget(config_.below);
  setMinimumHeight(32);
  if (config_.onTap) {
    setCursor(config_.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(config_.title);
  }
}

void SettingsRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && config_.onTap && config_.enabled && rect().contains(event->position().toPoint())) {
    config_.onTap();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void SettingsRow::paintEvent(QPaintEvent*) {
  if (!config_.onTap || !config_.enabled || !underMouse()) return;
  QPainter painter(this);
  painter.fillRect(rect(), themeOf(this)->hoverColor.toQColor());
}

// --- list item ---

AppListItem::AppListItem(Config config, QWidget* parent) : QWidget(parent), config_(std::move(config)) {
  if (!config_.key.isEmpty()) setObjectName(config_.key);
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(config_.focusable ? Qt::StrongFocus : Qt::NoFocus);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 6, 10, 6);
  row->setSpacing(12);
  if (!config_.leading.isNull()) {
    leading_ = new GlyphIcon(config_.leading, 18, QColor(), this);
    row->addWidget(leading_);
  }
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = plainLabel(config_.title, 13.5, 400, TextRole::onSurface, this);
  texts->addWidget(title_);
  subtitle_ = plainLabel(config_.subtitle, 12, 400, TextRole::onSurface, this);
  subtitle_->setVisible(!config_.subtitle.isEmpty());
  texts->addWidget(subtitle_);
  row->addLayout(texts, 1);
  if (config_.trailing) row->addWidget(config_.trailing);
  setMinimumHeight(32);
  setAccessibleName(config_.title);
  applyColors();
}

void AppListItem::setItemEnabled(bool enabled) {
  config_.enabled = enabled;
  applyColors();
}

void AppListItem::changeEvent(QEvent* event) {
  // Made before it was placed: the window's theme is known only now.
  if (event->type() == QEvent::ParentChange) applyColors();
  QWidget::changeEvent(event);
}

void AppListItem::applyColors() {
  const ControlColors colors = controlColors(this);
  const QColor off = disabledColor(this);
  setLabelRole(title_, config_.enabled ? TextRole::onSurface : TextRole::disabled);
  setLabelRole(subtitle_, config_.enabled ? TextRole::secondary : TextRole::disabled);
  if (leading_) {
    auto* icon = static_cast<GlyphIcon*>(leading_);
    icon->setColor(!config_.enabled ? off : config_.leadingColor.isValid() ? config_.leadingColor : colors.secondaryText);
  }
  setAccessibleDescription(QStringLiteral("%1%2%3")
                               .arg(config_.onTap ? QStringLiteral("button") : QString())
                               .arg(config_.selected ? QStringLiteral(", selected") : QString())
                               .arg(config_.enabled ? QString() : QStringLiteral(", disabled")));
  update();
}

void AppListItem::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && config_.enabled && config_.onTap &&
      rect().contains(event->position().toPoint())) {
    config_.onTap();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void AppListItem::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && config_.enabled && config_.onDoubleTap) {
    config_.onDoubleTap();
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}

void AppListItem::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
      config_.enabled && config_.onTap) {
    config_.onTap();
    return;
  }
  QWidget::keyPressEvent(event);
}

void AppListItem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ThemeRef theme = themeOf(this);
  const AppThemeTokens tokens(*theme);
  QColor fill;
  if (config_.selected) fill = tokens.selectedRowColor().toQColor();
  else if (config_.enabled && config_.onTap && underMouse()) fill = tokens.rowHoverColor().toQColor();
  if (fill.isValid()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  if (hasFocus()) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(theme->scheme.primary.toQColor(), 1.5));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
  }
}

// --- step progress ---

QString StepProgress::stepWord(int index, int current) {
  if (index < current) return QStringLiteral("Done");
  if (index == current) return QStringLiteral("Now");
  return QStringLiteral("Next");
}

StepProgress::StepProgress(QStringList steps, int current, std::optional<double> value, const QString& detail,
                           QWidget* parent)
    : QWidget(parent) {
  const ControlColors colors = controlColors(parent);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  for (int i = 0; i < steps.size(); ++i) {
    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("step-%1").arg(i));
    const QString word = stepWord(i, current);
    line->setAccessibleName(word + QStringLiteral(": ") + steps[i]);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QChar icon = i < current ? QChar(glyph::success) : i == current ? QChar(glyph::radioChecked)
                                                                           : QChar(glyph::radioUnchecked);
    row->addWidget(new GlyphIcon(icon, 16, i <= current ? colors.primary : colors.secondaryText, line));
    auto* text = plainLabel(steps[i], 13, i == current ? 600 : 400,
                            i == current ? TextRole::onSurface : TextRole::secondary, line);
    row->addWidget(text, 1);
    column->addWidget(line);
  }
  column->addSpacing(6);
  auto* bar = new AppProgressBar(value, 2, this);
  bar->setObjectName(QStringLiteral("step-progress-bar"));
  column->addWidget(bar);
  column->addSpacing(2);
  auto* detailLabel = plainLabel(detail, 12, 400, TextRole::secondary, this);
  detailLabel->setObjectName(QStringLiteral("step-progress-detail"));
  column->addWidget(detailLabel);
}

// --- operation status ---

QString OperationStatus::percentText(std::optional<double> progress) {
  if (!progress) return {};
  return QStringLiteral(" %1%").arg(int(std::floor(*progress * 100)));
}

QString OperationStatus::line(const Config& config) {
  if (!config.phase) return config.title + QStringLiteral("…");
  return config.title + QStringLiteral(" · ") + *config.phase + percentText(config.progress);
}

QString OperationStatus::tooltip(const Config& config) {
  const QString first = config.detail ? config.title + QLatin1Char('\n') + *config.detail : line(config);
  return first + QStringLiteral("\nClick to see what Git writes.");
}

namespace {

class StatusOpen : public QAbstractButton {
 public:
  using QAbstractButton::QAbstractButton;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!underMouse() && !hasFocus()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(themeOf(this)->hoverColor.toQColor());
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
  }
};

}  // namespace

OperationStatus::OperationStatus(Config config, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("operation-status"));
  setMaximumWidth(int(config.maxWidth));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  auto* open = new StatusOpen(this);
  open->setObjectName(QStringLiteral("operation-status-open"));
  open->setFocusPolicy(Qt::StrongFocus);
  open->setAttribute(Qt::WA_Hover);
  auto* inner = new QHBoxLayout(open);
  inner->setContentsMargins(6, 4, 6, 4);
  inner->setSpacing(8);
  auto* spinner = new AppSpinner(config.progress, 2, open);
  spinner->setFixedSize(12, 12);
  inner->addWidget(spinner);
  auto* text = plainLabel(line(config), 12, 400, TextRole::secondary, open);
  text->setObjectName(QStringLiteral("operation-status-line"));
  text->setMinimumWidth(0);
  inner->addWidget(text, 1);
  open->setAccessibleName(line(config));
  CustomTooltip::attach(open, tooltip(config));
  if (config.onOpen) connect(open, &QAbstractButton::clicked, this, config.onOpen);
  row->addWidget(open, 1);
  if (config.onStop) {
    auto* stop = new QToolButton(this);
    stop->setObjectName(QStringLiteral("operation-status-stop"));
    stop->setAutoRaise(true);
    QFont iconFont(iconFontFamily());
    iconFont.setPixelSize(16);
    stop->setFont(iconFont);
    stop->setText(QString(QChar(glyph::stop)));
    stop->setAccessibleName(QStringLiteral("Stop"));
    CustomTooltip::attach(stop, QStringLiteral("Stop"));
    connect(stop, &QToolButton::clicked, this, config.onStop);
    row->addWidget(stop);
  }
}

}  // namespace vexa
