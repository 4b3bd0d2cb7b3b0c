#include "vexa_ui/src/widgets/custom_tooltip.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "vexa_chat/src/base/clock.h"
#include "vexa_ui/src/widgets/app_key_caps.h"
#include "vexa_ui/src/widgets/control_colors.h"

namespace vexa {

namespace {

constexpr int kOutsideScopeWaitMs = 800;
constexpr int kScopeWaitMs = 250;
constexpr auto kQuickSwitch = std::chrono::milliseconds(500);
constexpr auto kScrollIdle = std::chrono::milliseconds(300);
constexpr double kMaxWidth = 300;
constexpr double kEdge = 8;
constexpr double kGap = 6;

Clock* moduleClock = nullptr;

bool isTraversalKey(int key) {
  return key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Up || key == Qt::Key_Down ||
         key == Qt::Key_Left || key == Qt::Key_Right;
}

}  // namespace

// The bubble: the text (or rich content) and the shortcut's key caps on a popup surface.
class TooltipBubble : public QWidget {
 public:
  TooltipBubble(const TooltipContent& content, QWidget* overlay) : QWidget(overlay) {
    setObjectName(QStringLiteral("custom-tooltip"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    if (content.richMessage) {
      content_ = content.richMessage();
      content_->setParent(this);
    } else {
      auto* label = new QLabel(content.message, this);
      label->setWordWrap(true);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      QFont f = label->font();
      f.setPixelSize(12);
      label->setFont(f);
      QPalette palette = label->palette();
      palette.setColor(QPalette::WindowText, controlColors(overlay).onSurface);
      label->setPalette(palette);
      content_ = label;
    }
    content_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(content_, 1);
    if (!content.shortcut.isEmpty()) {
      caps_ = new AppKeyCaps(content.shortcut, true, this);
      row->addWidget(caps_, 0, Qt::AlignVCenter);
    }
  }

  // Lays the bubble out within the limits: as wide as its content wants, wrapping beyond that.
  void fit(QSizeF limit) {
    const int maxWidth = int(std::max(0.0, limit.width()));
    const int maxHeight = int(std::max(0.0, limit.height()));
    layout()->activate();
    int width = std::min(maxWidth, sizeHint().width());
    // A wrapping label hints a narrow width (about 180 pixels) whatever its text: the text's own
    // width, wrapped only past the limit, decides.
    if (auto* label = qobject_cast<QLabel*>(content_); label && label->wordWrap() && !label->text().isEmpty()) {
      const QMargins margins = layout()->contentsMargins();
      int chrome = margins.left() + margins.right() + 2 * label->margin();
      if (caps_) chrome += caps_->sizeHint().width() + static_cast<QBoxLayout*>(layout())->spacing();
      const QRect room(0, 0, std::max(0, maxWidth - chrome), QWIDGETSIZE_MAX);
      const int textWidth =
          label->fontMetrics().boundingRect(room, int(label->alignment()) | Qt::TextWordWrap, label->text()).width();
      width = std::min(maxWidth, chrome + textWidth + 1);
    }
    int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    resize(width, std::min(maxHeight, height));
  }

  AppKeyCaps* caps() const { return caps_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ControlColors colors = controlColors(this);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), colors.popupRadius, colors.popupRadius);
    painter.fillPath(path, colors.popup);
    painter.setPen(QPen(colors.popupBorder, 1));
    painter.drawPath(path);
  }

 private:
  QWidget* content_ = nullptr;
  AppKeyCaps* caps_ = nullptr;
};

// The state every tooltip of the process shares.
class TooltipHub : public QObject {
 public:
  static TooltipHub& instance() {
    static auto* hub = new TooltipHub;
    return *hub;
  }

  QPointer<CustomTooltip> shown;
  long long counter = 0;
  std::optional<Ticks> quickSwitchUntil;
  QPointer<CustomTooltip> focusTooltip;
  bool traversal = false;

  void ensureTracking() {
    if (installed_ || !qApp) return;
    installed_ = true;
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { onFocusChanged(now); });
  }

  void setFocusTooltip(CustomTooltip* tooltip) {
    focusTooltip = tooltip;
    disconnect(scrollConnection_);
    if (tooltip) {
      scrollConnection_ = connect(&ScrollTracker::instance(), &ScrollTracker::scrollingChanged, this,
                                  [this](bool scrolling) {
                                    if (!scrolling) onScrollStopped();
                                  });
    }
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        traversal = isTraversalKey(key->key());
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat()) {
          if (auto focus = focusTooltip) {
            setFocusTooltip(nullptr);
            focus->hide();
          }
          if (auto current = shown) current->hide();
        }
        break;
      }
      case QEvent::MouseButtonPress:
      case QEvent::TouchBegin:
      case QEvent::TabletPress: {
        traversal = false;
        if (auto focus = focusTooltip) {
          setFocusTooltip(nullptr);
          if (!focus->hovered_) focus->hide();
        }
        break;
      }
      default:
        break;
    }
    return false;
  }

 private:
  static CustomTooltip* around(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
      if (auto* tooltip = CustomTooltip::of(w)) return tooltip;
      if (w->isWindow()) break;
    }
    return nullptr;
  }

  void onFocusChanged(QWidget* now) {
    const bool keyboard = traversal;
    traversal = false;
    CustomTooltip* target = now ? around(now) : nullptr;
    if (focusTooltip && focusTooltip != target) {
      CustomTooltip* old = focusTooltip;
      setFocusTooltip(nullptr);
      if (!old->hovered_) old->hide();
    }
    if (target && keyboard && !target->hovered_) {
      setFocusTooltip(target);
      target->show(std::nullopt);
    }
  }

  void onScrollStopped() {
    CustomTooltip* focus = focusTooltip;
    QWidget* focused = QApplication::focusWidget();
    if (!focus || !focused || around(focused) != focus) {
      setFocusTooltip(nullptr);
      return;
    }
    if (!focus->isShown()) focus->show(std::nullopt);
  }

  bool installed_ = false;
  QMetaObject::Connection scrollConnection_;
};

// --- CustomTooltip ---

CustomTooltip::CustomTooltip(QWidget* target, TooltipContent content)
    : QObject(target), target_(target), content_(std::move(content)) {
  setObjectName(QStringLiteral("custom-tooltip-owner"));
  TooltipHub::instance().ensureTracking();
  target->installEventFilter(this);
  if (content_.hasContent() && !content_.excludeFromSemantics) target->setToolTip(content_.message);
  registerScroll();
}

CustomTooltip::~CustomTooltip() {
  auto& hub = TooltipHub::instance();
  if (hub.focusTooltip == this) hub.setFocusTooltip(nullptr);
  if (scroll_) ScrollTracker::instance().remove(scroll_);
  hide();
  if (bubble_) delete bubble_.data();
}

CustomTooltip* CustomTooltip::attach(QWidget* target, const QString& message, QStringList shortcut) {
  if (message.isEmpty()) return nullptr;
  TooltipContent content;
  content.message = message;
  content.shortcut = std::move(shortcut);
  return new CustomTooltip(target, std::move(content));
}

CustomTooltip* CustomTooltip::of(const QWidget* target) {
  return target ? target->findChild<CustomTooltip*>(QStringLiteral("custom-tooltip-owner"),
                                                    Qt::FindDirectChildrenOnly)
                : nullptr;
}

void CustomTooltip::setContent(TooltipContent content) {
  const bool changed = content.message != content_.message || content.shortcut != content_.shortcut ||
                       bool(content.richMessage) != bool(content_.richMessage) ||
                       content.richMessage;
  content_ = std::move(content);
  if (target_) target_->setToolTip(content_.hasContent() && !content_.excludeFromSemantics ? content_.message : QString());
  if (!isShown()) return;
  if (!content_.hasContent()) {
    hide();
  } else if (changed) {
    scheduleRebuild();
  }
}

bool CustomTooltip::isShown() const { return bubble_ && TooltipHub::instance().shown == this; }

QWidget* CustomTooltip::bubble() const { return bubble_; }

void CustomTooltip::dismissAll() {
  auto& hub = TooltipHub::instance();
  ++hub.counter;
  if (auto shown = hub.shown) {
    hub.shown = nullptr;
    shown->hide();
  }
}

CustomTooltip* CustomTooltip::shownTooltip() { return TooltipHub::instance().shown; }

void CustomTooltip::setClock(Clock* clock) {
  moduleClock = clock;
  // A deadline read on another clock means nothing on this one.
  TooltipHub::instance().quickSwitchUntil.reset();
}

Clock& CustomTooltip::clock() const { return moduleClock ? *moduleClock : systemClock(); }

int CustomTooltip::waitMs() const {
  if (!CustomTooltipScope::of(target_)) return kOutsideScopeWaitMs;
  const auto& until = TooltipHub::instance().quickSwitchUntil;
  if (until && clock().monotonic() < *until) return 0;
  return kScopeWaitMs;
}

bool CustomTooltip::eventFilter(QObject* watched, QEvent* event) {
  if (watched != target_) return false;
  switch (event->type()) {
    case QEvent::ToolTip:
      // The toolkit's own tooltip would show the same text a second time.
      return content_.hasContent();
    case QEvent::Enter: {
      auto* enter = static_cast<QEnterEvent*>(event);
      const auto* device = enter->pointingDevice();
      if (!device || device->type() == QInputDevice::DeviceType::Mouse) onEnter();
      break;
    }
    case QEvent::Leave:
      onExit();
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      onPointerDown();
      break;
    case QEvent::Move:
    case QEvent::Resize:
      if (isShown()) placeBubble();
      break;
    case QEvent::ParentChange:
      registerScroll();
      break;
    case QEvent::Hide:
      hide();
      break;
    default:
      break;
  }
  return false;
}

void CustomTooltip::onEnter() {
  if (ScrollTracker::instance().isScrolling()) return;
  hovered_ = true;
  if (showTimer_) showTimer_->stop();
  const long long token = ++TooltipHub::instance().counter;
  pendingToken_ = token;
  const int wait = waitMs();
  if (wait > 0) {
    showTimer_ = clock().makeTimer(false, [this, token] { show(token); });
    showTimer_->start(Millis(wait));
  } else {
    show(token);
  }
}

void CustomTooltip::onExit() {
  hovered_ = false;
  if (showTimer_) showTimer_->stop();
  auto& hub = TooltipHub::instance();
  if (pendingToken_ && *pendingToken_ == hub.counter) ++hub.counter;
  pendingToken_.reset();
  hide();
}

void CustomTooltip::onPointerDown() {
  if (showTimer_) showTimer_->stop();
  pendingToken_.reset();
  hide();
}

void CustomTooltip::show(std::optional<long long> token) {
  auto& hub = TooltipHub::instance();
  if (!target_ || !content_.hasContent() || ScrollTracker::instance().isScrolling()) return;
  if (token) {
    if (!hovered_) return;
  } else {
    token = ++hub.counter;
  }
  if (*token != hub.counter) return;
  if (showTimer_) showTimer_->stop();
  if (hub.shown && hub.shown != this) hub.shown->hide();
  hub.shown = this;
  QWidget* overlay = target_->window();
  if (!overlay || !target_->isVisible()) return;
  if (bubble_) {
    delete bubble_.data();
  }
  bubble_ = new TooltipBubble(content_, overlay);
  placeBubble();
  bubble_->show();
  bubble_->raise();
}

void CustomTooltip::hide() {
  if (showTimer_) showTimer_->stop();
  auto& hub = TooltipHub::instance();
  if (hub.shown == this) hub.shown = nullptr;
  if (bubble_) {
    bubble_->hide();
    bubble_->deleteLater();
    bubble_ = nullptr;
    if (CustomTooltipScope::of(target_)) hub.quickSwitchUntil = clock().monotonic() + kQuickSwitch;
  }
}

void CustomTooltip::placeBubble() {
  if (!bubble_ || !target_) return;
  QWidget* overlay = bubble_->parentWidget();
  TooltipPlacement placement;
  placement.target = QRectF(target_->mapTo(overlay, QPoint(0, 0)), QSizeF(target_->size()));
  if (auto* scope = CustomTooltipScope::of(target_); scope && scope->side()) {
    if (QWidget* box = scope->container(); box && box->isVisible()) {
      placement.side = QRectF(box->mapTo(overlay, QPoint(0, 0)), QSizeF(box->size()));
    }
  }
  placement.rightToLeft = target_->layoutDirection() == Qt::RightToLeft;
  placement.preferBelow = content_.preferBelow;
  placement.overlay = QSizeF(overlay->size());
  static_cast<TooltipBubble*>(bubble_.data())->fit(tooltipMaxSize(placement));
  bubble_->move(tooltipPosition(placement, QSizeF(bubble_->size())).toPoint());
}

void CustomTooltip::scheduleRebuild() {
  if (rebuildScheduled_) return;
  rebuildScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    rebuildScheduled_ = false;
    if (!bubble_ || !isShown()) return;
    delete bubble_.data();
    bubble_ = new TooltipBubble(content_, target_->window());
    placeBubble();
    bubble_->show();
    bubble_->raise();
  });
}

void CustomTooltip::registerScroll() {
  QAbstractScrollArea* area = nullptr;
  for (QWidget* w = target_ ? target_->parentWidget() : nullptr; w; w = w->parentWidget()) {
    if (auto* a = qobject_cast<QAbstractScrollArea*>(w)) {
      area = a;
      break;
    }
  }
  if (area == scroll_) return;
  if (scroll_) ScrollTracker::instance().remove(scroll_);
  scroll_ = area;
  if (area) ScrollTracker::instance().add(area);
}

// --- CustomTooltipScope ---

CustomTooltipScope::CustomTooltipScope(QWidget* container, bool side) : QObject(container), side_(side) {
  setObjectName(QStringLiteral("tooltip-scope"));
}

CustomTooltipScope* CustomTooltipScope::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* scope = w->findChild<CustomTooltipScope*>(QStringLiteral("tooltip-scope"), Qt::FindDirectChildrenOnly)) {
      return scope;
    }
    if (w->isWindow()) break;
  }
  return nullptr;
}

QWidget* CustomTooltipScope::container() const { return qobject_cast<QWidget*>(parent()); }

// --- ScrollTracker ---

ScrollTracker::ScrollTracker() = default;
ScrollTracker::~ScrollTracker() = default;

ScrollTracker& ScrollTracker::instance() {
  static auto* tracker = new ScrollTracker;
  return *tracker;
}

void ScrollTracker::add(QAbstractScrollArea* area) {
  if (!area) return;
  for (auto& [a, count] : areas_) {
    if (a == area) {
      ++count;
      return;
    }
  }
  areas_.emplace_back(area, 1);
  for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
    connect(bar, &QScrollBar::valueChanged, this, &ScrollTracker::moved);
  }
}

void ScrollTracker::remove(QAbstractScrollArea* area) {
  if (!area) return;
  for (auto it = areas_.begin(); it != areas_.end(); ++it) {
    if (it->first != area) continue;
    if (it->second > 1) {
      --it->second;
      return;
    }
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
      disconnect(bar, &QScrollBar::valueChanged, this, &ScrollTracker::moved);
    }
    areas_.erase(it);
    break;
  }
  areas_.erase(std::remove_if(areas_.begin(), areas_.end(), [](const auto& e) { return e.first.isNull(); }),
               areas_.end());
  if (areas_.empty()) {
    if (idle_) idle_->stop();
    apply(false);
  }
}

void ScrollTracker::moved() {
  apply(true);
  Clock& clock = moduleClock ? *moduleClock : systemClock();
  // A new clock (a test's) replaces the timer made with the old one.
  idle_ = clock.makeTimer(false, [this] { apply(false); });
  idle_->start(kScrollIdle);
}

void ScrollTracker::apply(bool scrolling) {
  if (scrolling == scrolling_) return;
  if (scrolling) CustomTooltip::dismissAll();
  scrolling_ = scrolling;
  Q_EMIT scrollingChanged(scrolling);
}

// --- placement ---

QSizeF tooltipMaxSize(const TooltipPlacement& p) {
  double room = p.overlay.width() - 16;
  if (p.side) room = p.rightToLeft ? p.side->left() - 16 : p.overlay.width() - p.side->right() - 16;
  return {std::max(0.0, std::min(kMaxWidth, room)), std::max(0.0, p.overlay.height() - 16)};
}

QPointF tooltipPosition(const TooltipPlacement& p, QSizeF bubble) {
  const double w = bubble.width();
  const double h = bubble.height();
  const double maxTop = std::max(kEdge, p.overlay.height() - kEdge - h);
  const QRectF& t = p.target;
  if (p.side) {
    const double left = p.rightToLeft ? p.side->left() - kEdge - w : p.side->right() + kEdge;
    return {left, std::clamp(t.center().y() - h / 2, kEdge, maxTop)};
  }
  const double maxLeft = std::max(kEdge, p.overlay.width() - kEdge - w);
  const double start = p.rightToLeft ? t.right() - w : t.left();
  const double below = t.bottom() + kGap;
  const double above = t.top() - kGap - h;
  double top;
  if (p.preferBelow) {
    top = below <= maxTop ? below : above >= kEdge ? above : below;
  } else {
    top = above >= kEdge ? above : below <= maxTop ? below : above;
  }
  return {std::clamp(start, kEdge, maxLeft), std::clamp(top, kEdge, maxTop)};
}

}  // namespace vexa
