#include "vexa_ui/src/controls/app_toast.h"

#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "vexa_ui/src/controls/app_glyphs.h"
#include "vexa_ui/src/theme/app_theme_tokens.h"
#include "vexa_ui/src/theme/file_type_style.h"
#include "vexa_ui/src/theme/theme_data.h"
#include "vexa_ui/src/widgets/control_colors.h"
#include "vexa_ui/src/widgets/custom_tooltip.h"
#include "vexa_ui/src/widgets/notice_text.h"

namespace vexa {

// --- controller ---

AppToastController::AppToastController(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

AppToastController::~AppToastController() = default;

const AppToast* AppToastController::find(int id) const {
  for (const auto& [shownId, toast] : toasts_) {
    if (shownId == id) return &toast;
  }
  return nullptr;
}

int AppToastController::show(AppToast toast) {
  const int id = nextId_++;
  toasts_.emplace_back(id, std::move(toast));
  while (int(toasts_.size()) > kMaxShown) {
    // Pushed out: no onDismiss.
    timers_.erase(toasts_.front().first);
    toasts_.erase(toasts_.begin());
  }
  Q_EMIT changed();
  if (!held_) {
    if (const AppToast* shown = find(id)) time(id, *shown);
  }
  return id;
}

void AppToastController::time(int id, const AppToast& toast) {
  if (!toast.duration) return;
  timers_.erase(id);
  auto timer = clock_.makeTimer(false, [this, id] { close(id); });
  timer->start(*toast.duration);
  timers_[id] = std::move(timer);
}

void AppToastController::close(int id) {
  // Both clocks let a timer's own callback release it.
  timers_.erase(id);
  std::erase_if(toasts_, [id](const Entry& entry) { return entry.first == id; });
  if (toasts_.empty()) held_ = false;
  Q_EMIT changed();
}

void AppToastController::dismiss(int id) {
  const AppToast* toast = find(id);
  if (!toast) return;
  const auto onDismiss = toast->onDismiss;
  close(id);
  if (onDismiss) onDismiss();
}

void AppToastController::hold(bool hold) {
  if (hold == held_) return;
  if (hold && toasts_.empty()) return;
  held_ = hold;
  if (hold) {
    timers_.clear();
  } else {
    for (const auto& [id, toast] : toasts_) time(id, toast);
  }
  Q_EMIT changed();
}

void AppToastController::closeAll() {
  timers_.clear();
  std::vector<Entry> shown;
  shown.swap(toasts_);
  held_ = false;
  Q_EMIT changed();
  for (const auto& [id, toast] : shown) {
    if (toast.onDismiss) toast.onDismiss();
  }
}

void AppToastController::dispose() {
  timers_.clear();
  toasts_.clear();
  held_ = false;
}

// --- card ---

namespace {

QChar kindGlyph(AppToastKind kind) {
  switch (kind) {
    case AppToastKind::success: return glyph::success;
    case AppToastKind::info: return glyph::info;
    case AppToastKind::warning: return glyph::warning;
    case AppToastKind::error: return glyph::error;
  }
  return glyph::info;
}

QColor kindColor(const ThemeData& theme, AppToastKind kind) {
  const StatusColors status = theme.status.value_or(StatusColors{});
  if (!theme.status) return theme.scheme.primary.toQColor();
  switch (kind) {
    case AppToastKind::success: return status.success.toQColor();
    case AppToastKind::info: return status.info.toQColor();
    case AppToastKind::warning: return status.warning.toQColor();
    case AppToastKind::error: return status.error.toQColor();
  }
  return status.info.toQColor();
}

QToolButton* glyphButton(QChar glyph, const QString& tip, const QColor& color, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  QFont font(iconFontFamily());
  font.setPixelSize(16);
  button->setFont(font);
  button->setText(QString(glyph));
  button->setAccessibleName(tip);
  button->setFixedSize(28, 28);
  button->setStyleSheet(QStringLiteral("QToolButton { color: %1; padding: 0px; min-width: 0px; min-height: 0px; }")
                            .arg(color.name(QColor::HexArgb)));
  CustomTooltip::attach(button, tip);
  return button;
}

// Ghost cards paint the same surface without the shadow.
void paintCardSurface(QPainter& painter, const QRectF& box, const ThemeData& theme, bool shadow) {
  const AppThemeTokens tokens(theme);
  painter.setRenderHint(QPainter::Antialiasing);
  if (shadow) {
    QColor shade = theme.scheme.shadow.toQColor();
    for (int i = 4; i >= 1; --i) {
      shade.setAlphaF(0.3 / 8 * i / 2);
      painter.setPen(Qt::NoPen);
      painter.setBrush(shade);
      const double grow = (5 - i) * 2.0;
      painter.drawRoundedRect(box.translated(0, 4).adjusted(-grow, -grow, grow, grow), 10 + grow, 10 + grow);
    }
  }
  painter.setBrush(tokens.popupColor().toQColor());
  painter.setPen(QPen(theme.scheme.outlineVariant.toQColor(), 1));
  painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

class ToastCard : public QWidget {
 public:
  ToastCard(AppToastController* controller, int id, const AppToast& toast, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("toast-%1").arg(id));
    setAccessibleName(toast.title);
    const ThemeRef theme = themeOf(parent);
    const ControlColors colors = controlColors(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 4, 4, 12);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* icon = new GlyphIcon(toast.icon.isNull() ? kindGlyph(toast.kind) : toast.icon, 16,
                               kindColor(*theme, toast.kind), this);
    icon->setObjectName(QStringLiteral("toast-icon"));
    header->addWidget(icon, 0, Qt::AlignVCenter);
    auto* title = new NoticeText(toast.title.toUpper(), this);
    title->setObjectName(QStringLiteral("toast-title"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(12);
    titleFont.setWeight(QFont::DemiBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    title->setFont(titleFont);
    title->setMaxLines(2);
    header->addWidget(title, 1);
    const QColor glyphColor = colors.onSurfaceVariant;
    auto* copy = glyphButton(glyph::copy, QStringLiteral("Copy"), glyphColor, this);
    copy->setObjectName(QStringLiteral("toast-copy"));
    const QString copied = toast.message ? toast.title + QLatin1Char('\n') + *toast.message : toast.title;
    QObject::connect(copy, &QToolButton::clicked, this, [copied] { QApplication::clipboard()->setText(copied); });
    header->addWidget(copy);
    auto* close = glyphButton(glyph::close, QStringLiteral("Close"), glyphColor, this);
    close->setObjectName(QStringLiteral("toast-close"));
    QObject::connect(close, &QToolButton::clicked, controller, [controller, id] { controller->dismiss(id); });
    header->addWidget(close);
    column->addLayout(header);
    if (toast.message) {
      auto* message = new NoticeText(*toast.message, this);
      message->setObjectName(QStringLiteral("toast-message"));
      QFont font = message->font();
      font.setPixelSize(13);
      message->setFont(font);
      message->setMaxLines(6);
      message->setContentsMargins(24, 0, 8, 0);
      column->addWidget(message);
    }
    if (toast.content) {
      if (QWidget* content = toast.content()) {
        auto* box = new QWidget(this);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(24, 4, 8, 0);
        content->setParent(box);
        boxLayout->addWidget(content);
        column->addWidget(box);
      }
    }
    if (toast.actionLabel && toast.action) {
      auto* action = new QPushButton(*toast.actionLabel, this);
      action->setObjectName(QStringLiteral("toast-action"));
      action->setProperty("variant", QStringLiteral("filled"));
      // The toast goes first (its onDismiss runs), then the action.
      QObject::connect(action, &QPushButton::clicked, controller, [controller, id, run = toast.action] {
        controller->dismiss(id);
        run();
      });
      auto* row = new QHBoxLayout;
      row->setContentsMargins(0, 8, 8, 0);
      row->addStretch(1);
      row->addWidget(action);
      column->addLayout(row);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintCardSurface(painter, QRectF(rect()), *themeOf(this), true);
  }
};

}  // namespace

// --- stack ---

class AppToastLayer::Stack : public QWidget {
 public:
  Stack(AppToastController* controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("toast-stack"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    closeAll_ = new QPushButton(QStringLiteral("Close all"), this);
    closeAll_->setObjectName(QStringLiteral("toast-close-all"));
    closeAll_->setProperty("variant", QStringLiteral("text"));
    connect(closeAll_, &QPushButton::clicked, controller, [controller] { controller->closeAll(); });
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(closeAll_);
    layout_->addLayout(row);
    connect(controller, &AppToastController::changed, this, [this] { rebuild(); });
    rebuild();
  }

  bool expanded() const { return controller_->held() || controller_->toasts().size() == 1; }
  int depth() const {
    const int n = int(controller_->toasts().size());
    return expanded() ? 0 : std::min(n - 1, 2);
  }
  QWidget* card(int id) const {
    auto it = cards_.find(id);
    return it == cards_.end() ? nullptr : it->second;
  }
  QPushButton* closeAllButton() const { return closeAll_; }

  void rebuild() {
    const auto& toasts = controller_->toasts();
    std::map<int, QWidget*> kept;
    for (auto& [id, card] : cards_) {
      if (controller_->find(id)) {
        kept[id] = card;
      } else {
        card->hide();
        card->deleteLater();
      }
    }
    cards_.swap(kept);
    // Each toast keeps its card while others come and go.
    for (const auto& [id, toast] : toasts) {
      if (!cards_.count(id)) cards_[id] = new ToastCard(controller_, id, toast, this);
    }
    for (auto& [id, card] : cards_) layout_->removeWidget(card);
    const bool open = expanded();
    const int n = int(toasts.size());
    closeAll_->setVisible(open && n > 1);
    for (int i = 0; i < n; ++i) {
      QWidget* slot = cards_[toasts[size_t(i)].first];
      const bool folded = !open && i < n - 1;
      if (!folded) layout_->addSpacing(depth() >= 1 ? 16 : 8);
      layout_->addWidget(slot);
      slot->setVisible(!folded);
    }
    setVisible(n > 0);
    if (auto* layer = parentWidget()) {
      place(layer->size());
    }
    update();
  }

  void place(QSize layer) {
    const int w = std::max(0, std::min(360, layer.width() - 32));
    setFixedWidth(w);
    layout_->activate();
    const int h = std::min(layer.height(), sizeHint().height());
    setGeometry(layer.width() - 16 - w, layer.height() - 16 - h, w, h);
    raise();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const int d = depth();
    const auto& toasts = controller_->toasts();
    if (d == 0 || toasts.empty()) return;
    QWidget* newest = card(toasts.back().first);
    if (!newest) return;
    QPainter painter(this);
    const QRectF box = newest->geometry();
    // The deepest ghost first, so one or two edges peek above the newest card.
    for (int k = d; k >= 1; --k) {
      const double scale = 1 - 0.05 * k;
      QRectF ghost(0, 0, box.width() * scale, box.height() * scale);
      ghost.moveCenter(QPointF(box.center().x(), 0));
      ghost.moveBottom(box.bottom() - 8 * k);
      paintCardSurface(painter, ghost, *themeOf(this), false);
    }
  }
  void enterEvent(QEnterEvent*) override { controller_->hold(true); }
  void leaveEvent(QEvent*) override { controller_->hold(false); }

 private:
  AppToastController* controller_;
  QVBoxLayout* layout_;
  QPushButton* closeAll_;
  std::map<int, QWidget*> cards_;
};

AppToastLayer::AppToastLayer(AppToastController* controller, QWidget* child, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("AppToastLayer"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
  stack_ = new Stack(controller, this);
}

AppToastLayer::~AppToastLayer() = default;

QWidget* AppToastLayer::stack() const { return stack_; }

AppToastController* AppToastLayer::maybeOf(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* layer = qobject_cast<const AppToastLayer*>(w)) return layer->controller_;
  }
  return nullptr;
}

void AppToastLayer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  stack_->place(size());
}

std::optional<int> showAppToast(const QWidget* context, AppToast toast) {
  AppToastController* controller = AppToastLayer::maybeOf(context);
  if (!controller) return std::nullopt;
  return controller->show(std::move(toast));
}

}  // namespace vexa
