#include "vexa_ui/src/controls/pitch_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "vexa_ui/src/controls/app_glyphs.h"
#include "vexa_ui/src/theme/app_theme_tokens.h"
#include "vexa_ui/src/theme/theme_data.h"
#include "vexa_ui/src/widgets/activity_indicators.h"
#include "vexa_ui/src/widgets/control_colors.h"
#include "vexa_ui/src/widgets/notice_text.h"

namespace vexa {

namespace {

constexpr double kPreviewWidth = 420;
constexpr double kPreviewHeight = 660;
constexpr double kGap = 96;

// A simple flow of items that wraps onto new lines, 8 pixels apart.
class PillFlow : public QWidget {
 public:
  explicit PillFlow(QWidget* parent) : QWidget(parent) {}
  void add(QWidget* item) {
    item->setParent(this);
    items_.push_back(item);
  }
  int heightForWidth(int width) const override { return arrange(width, false); }
  bool hasHeightForWidth() const override { return true; }
  QSize sizeHint() const override { return {400, arrange(400, false)}; }
  QSize minimumSizeHint() const override { return {0, arrange(std::max(width(), 1), false)}; }

 protected:
  void resizeEvent(QResizeEvent*) override { arrange(width(), true); }

 private:
  int arrange(int width, bool apply) const {
    int x = 0, y = 0, line = 0;
    for (QWidget* item : items_) {
      const QSize size = item->sizeHint();
      if (x > 0 && x + size.width() > width) {
        x = 0;
        y += line + 8;
        line = 0;
      }
      if (apply) item->setGeometry(x, y, size.width(), size.height());
      x += size.width() + 8;
      line = std::max(line, size.height());
    }
    return y + line;
  }
  std::vector<QWidget*> items_;
};

class Pill : public QWidget {
 public:
  Pill(QChar icon, const QString& label, QWidget* parent) : QWidget(parent), icon_(icon), label_(label) {
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    setFont(f);
  }
  QSize sizeHint() const override {
    return {24 + 14 + 8 + QFontMetrics(font()).horizontalAdvance(label_), 8 + std::max(14, QFontMetrics(font()).height())};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeRef theme = themeOf(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(AppThemeTokens(*theme).controlColor().toQColor());
    painter.setPen(QPen(theme->scheme.outlineVariant.toQColor(), 1));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    paintGlyph(painter, QRectF(12, 0, 14, height()), icon_, theme->scheme.onSurface.toQColor(), 14);
    painter.setPen(theme->scheme.onSurface.toQColor());
    painter.setFont(font());
    painter.drawText(QRectF(34, 0, width() - 34, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
  }

 private:
  QChar icon_;
  QString label_;
};

class PreviewGlow : public QWidget {
 public:
  explicit PreviewGlow(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QColor primary = themeOf(this)->scheme.primary.toQColor();
    QRadialGradient gradient(QRectF(rect()).center(), std::max(width(), height()) / 2.0);
    gradient.setColorAt(0, withAlpha(primary, 0.16));
    gradient.setColorAt(1, withAlpha(primary, 0));
    painter.fillRect(rect(), gradient);
  }
};

}  // namespace

PitchLayout PitchLayout::of(double width, std::optional<double> height) {
  PitchLayout layout;
  const double free = std::max(0.0, width - 96);
  layout.sideBySide = free - kGap - kPreviewWidth >= 360;
  layout.textWidth = layout.sideBySide ? std::min(free - kGap - kPreviewWidth, 520.0) : std::min(free, 520.0);
  layout.largeHeadline = layout.textWidth >= 480;
  layout.topInset = layout.sideBySide ? std::max(48.0, (height.value_or(kPreviewHeight) - kPreviewHeight) / 2) : 48;
  return layout;
}

QWidget* pitchSectionHeading(const QString& heading, std::optional<int> count, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 8);
  layout->setSpacing(8);
  auto* text = plainLabel(heading.toUpper(), 11, 600, TextRole::secondary, row);
  QFont f = text->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  text->setFont(f);
  text->setObjectName(QStringLiteral("pitch-heading"));
  layout->addWidget(text);
  if (count) {
    auto* number = plainLabel(QString::number(*count), 11, 400, TextRole::secondary, row);
    number->setObjectName(QStringLiteral("pitch-heading-count"));
    layout->addWidget(number);
  }
  layout->addStretch(1);
  return row;
}

PitchPage::PitchPage(Config config, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pitch-page"));
  const ThemeRef theme = themeOf(parent);
  const ControlColors colors = controlColors(parent);
  backdrop_ = new DotGrid(theme->scheme.onSurface.toQColor(), QPointF(), this);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  canvas_ = new QWidget;
  scroll_->setWidget(canvas_);

  text_ = new QWidget(canvas_);
  auto* column = new QVBoxLayout(text_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* eyebrow = plainLabel(config.eyebrow, 13, 600, TextRole::secondary, text_);
  QFont eyebrowFont = eyebrow->font();
  eyebrowFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
  eyebrow->setFont(eyebrowFont);
  column->addWidget(eyebrow);
  column->addSpacing(16);
  headline_ = plainLabel(config.headline, 36, 700, TextRole::onSurface, text_);
  headline_->setObjectName(QStringLiteral("pitch-headline"));
  headline_->setWordWrap(true);
  column->addWidget(headline_);
  column->addSpacing(24);
  auto* body = plainLabel(config.body, 17, 400, TextRole::secondary, text_);
  body->setWordWrap(true);
  column->addWidget(body);
  column->addSpacing(24);
  auto* pills = new PillFlow(text_);
  pills->add(plainLabel(config.pillsLeadIn, 13, 400, TextRole::secondary, pills));
  for (const auto& [icon, label] : config.pills) pills->add(new Pill(icon, label, pills));
  column->addWidget(pills);
  column->addSpacing(32);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(16);
  auto* primary = new QPushButton(config.primaryLabel + QStringLiteral("  →"), text_);
  primary->setObjectName(config.primaryKey);
  const ColorScheme& s = theme->scheme;
  primary->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 24px; "
                                        "padding: 16px 24px; font-size: 15px; font-weight: 600; }")
                             .arg(s.inverseSurface.toQColor().name(), s.inverseOnSurface.toQColor().name()));
  if (config.primaryAction) connect(primary, &QPushButton::clicked, this, config.primaryAction);
  buttons->addWidget(primary);
  if (config.secondary) buttons->addWidget(config.secondary);
  buttons->addStretch(1);
  column->addLayout(buttons);
  if (config.extra) {
    column->addSpacing(40);
    column->addWidget(config.extra);
  }
  if (config.notice) {
    column->addSpacing(12);
    auto* notice = new NoticeText(*config.notice, text_);
    notice->setObjectName(QStringLiteral("pitch-notice"));
    QFont f = notice->font();
    f.setPixelSize(12);
    notice->setFont(f);
    notice->setStyleSheet(QStringLiteral("color: %1;").arg(colors.error.name()));
    column->addWidget(notice);
  }

  previewSlot_ = new QWidget(canvas_);
  previewSlot_->setObjectName(QStringLiteral("pitch-preview"));
  auto* glow = new PreviewGlow(previewSlot_);
  glow->setGeometry(0, 0, int(kPreviewWidth), 620);
  if (config.preview) {
    config.preview->setParent(previewSlot_);
    const QSize size = config.preview->sizeHint().boundedTo(QSize(int(kPreviewWidth), 620));
    config.preview->setGeometry((int(kPreviewWidth) - size.width()) / 2, (620 - size.height()) / 2, size.width(),
                                size.height());
  }
  auto* caption = plainLabel(config.previewCaption, 11, 400, TextRole::secondary, previewSlot_);
  caption->setAlignment(Qt::AlignCenter);
  caption->setGeometry(0, 620 + 24, int(kPreviewWidth), 16);
  previewSlot_->resize(int(kPreviewWidth), int(kPreviewHeight));
}

void PitchPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void PitchPage::place() {
  backdrop_->setGeometry(rect());
  scroll_->setGeometry(rect());
  layout_ = PitchLayout::of(width(), height());
  QFont f = headline_->font();
  f.setPixelSize(layout_.largeHeadline ? 45 : 36);
  f.setLetterSpacing(QFont::AbsoluteSpacing, layout_.largeHeadline ? -1.6 : -1.0);
  headline_->setFont(f);
  const int textWidth = int(layout_.textWidth);
  text_->setFixedWidth(textWidth);
  const int textHeight = text_->layout()->heightForWidth(textWidth) > 0 ? text_->layout()->heightForWidth(textWidth)
                                                                        : text_->sizeHint().height();
  text_->setFixedHeight(textHeight);
  if (layout_.sideBySide) {
    const int rowWidth = textWidth + int(kGap) + int(kPreviewWidth);
    const int left = std::max(48, (width() - rowWidth) / 2);
    const int top = int(layout_.topInset);
    text_->move(left, top + 24);
    previewSlot_->setFixedWidth(int(kPreviewWidth));
    previewSlot_->move(left + textWidth + int(kGap), top);
    canvas_->resize(width(), std::max(top + 24 + textHeight, top + int(kPreviewHeight)) + 48);
    backdrop_->setFocusPoint(QPointF(left + textWidth + kGap + kPreviewWidth / 2,
                                     std::min<double>(top + 310, height())));
  } else {
    const int left = (width() - textWidth) / 2;
    text_->move(left, 48);
    // Narrower than the slot: the slot gives way (Qt widgets do not scale).
    const int slotWidth = std::min(int(kPreviewWidth), textWidth);
    previewSlot_->setFixedWidth(slotWidth);
    previewSlot_->move((width() - slotWidth) / 2, 48 + textHeight + 72);
    canvas_->resize(width(), 48 + textHeight + 72 + int(kPreviewHeight) + 48);
    backdrop_->setFocusPoint(QPointF(width() / 2.0, 0));
  }
}

// --- steps and devices ---

namespace {

class StepNumber : public QWidget {
 public:
  StepNumber(int number, QWidget* parent) : QWidget(parent), number_(number) { setFixedSize(19, 19); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeRef theme = themeOf(this);
    painter.setBrush(AppThemeTokens(*theme).controlColor().toQColor());
    painter.setPen(QPen(theme->scheme.outlineVariant.toQColor(), 1));
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    painter.setFont(f);
    painter.setPen(theme->scheme.onSurface.toQColor());
    painter.drawText(rect(), Qt::AlignCenter, QString::number(number_));
  }

 private:
  int number_;
};

class StateMark : public QWidget {
 public:
  StateMark(PitchDeviceState state, QWidget* parent) : QWidget(parent), state_(state) { setFixedSize(19, 19); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeRef theme = themeOf(this);
    const QPointF c = QRectF(rect()).center();
    if (state_ == PitchDeviceState::connected) {
      painter.setPen(Qt::NoPen);
      painter.setBrush((theme->status ? theme->status->success : theme->scheme.primary).toQColor());
      painter.drawEllipse(c, 3.5, 3.5);
    } else if (state_ == PitchDeviceState::off) {
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(AppThemeTokens(*theme).secondaryTextColor().toQColor(), 1));
      painter.drawEllipse(c, 3, 3);
    }
  }

 private:
  PitchDeviceState state_;
};

}  // namespace

PitchSteps::PitchSteps(const QStringList& steps, const std::optional<QString>& footnote, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(pitchSectionHeading(QStringLiteral("How it works"), std::nullopt, this));
  for (int i = 0; i < steps.size(); ++i) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    row->addWidget(new StepNumber(i + 1, this), 0, Qt::AlignTop);
    auto* text = plainLabel(steps[i], 13, 400, TextRole::secondary, this);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    column->addLayout(row);
  }
  if (footnote) {
    column->addSpacing(8);
    column->addWidget(plainLabel(*footnote, 12, 400, TextRole::secondary, this));
  }
}

PitchDevice::PitchDevice(const QString& name, PitchDeviceState state, const QString& detail, QWidget* trailing,
                         QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("pitch-device"));
  setFixedHeight(32);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  if (state == PitchDeviceState::connecting) {
    auto* slot = new QWidget(this);
    slot->setFixedSize(19, 19);
    auto* spinner = new AppSpinner(std::nullopt, 1.5, slot);
    spinner->setGeometry(4, 4, 10, 10);
    row->addWidget(slot);
  } else {
    row->addWidget(new StateMark(state, this));
  }
  auto* text = new QLabel(this);
  text->setTextFormat(Qt::PlainText);
  text->setText(name + QStringLiteral("  ·  ") + detail);
  text->setMinimumWidth(0);
  setLabelRole(text, TextRole::onSurface);
  row->addWidget(text, 1);
  if (trailing) row->addWidget(trailing);
}

PitchDevices::PitchDevices(const QString& title, QList<PitchDevice*> devices, std::function<void()> more,
                           QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(pitchSectionHeading(title, int(devices.size()), this));
  const int shown = devices.size() <= 4 ? int(devices.size()) : 3;
  for (int i = 0; i < devices.size(); ++i) {
    if (i < shown) {
      devices[i]->setParent(this);
      column->addWidget(devices[i]);
    } else {
      devices[i]->deleteLater();
    }
  }
  if (devices.size() > 4) {
    auto* line = new QWidget(this);
    line->setFixedHeight(32);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(19 + 12, 0, 0, 0);
    auto* button = new QPushButton(QStringLiteral("%1 more…").arg(devices.size() - 3), line);
    button->setObjectName(QStringLiteral("pitch-devices-more"));
    button->setProperty("variant", QStringLiteral("text"));
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; min-height: 0px; }"));
    if (more) connect(button, &QPushButton::clicked, this, more);
    row->addWidget(button);
    row->addStretch(1);
    column->addWidget(line);
  }
}

}  // namespace vexa
