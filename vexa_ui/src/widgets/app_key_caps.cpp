#include "vexa_ui/src/widgets/app_key_caps.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "vexa_ui/src/widgets/control_colors.h"

namespace vexa {

namespace {

constexpr double kGap = 4;
constexpr double kMinWidth = 18;
constexpr double kRadius = 4;
constexpr double kFontSize = 11;
constexpr double kLineHeight = 1.3;

struct HeldKey {
  int key;
  QString label;  // the key's own label, lower-cased
  bool operator==(const HeldKey&) const = default;
};

// The keyboard watch shared by every key-cap view: the held keys and the views that show them.
class KeyboardWatch : public QObject {
 public:
  static KeyboardWatch& instance() {
    static auto* watch = new KeyboardWatch;
    return *watch;
  }

  void attach(AppKeyCaps* view) {
    if (views_.isEmpty() && qApp) qApp->installEventFilter(this);
    views_.insert(view);
  }

  void detach(AppKeyCaps* view) {
    views_.remove(view);
    if (views_.isEmpty()) {
      if (qApp) qApp->removeEventFilter(this);
      held_.clear();
    }
  }

  const std::vector<HeldKey>& held() const { return held_; }
  int views() const { return int(views_.size()); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    // One key event reaches the window and every widget on its way up: handling is idempotent.
    Q_UNUSED(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    std::vector<HeldKey> next = held_;
    const HeldKey entry{key->key(), labelOf(*key)};
    auto same = [&](const HeldKey& h) { return h.key == entry.key; };
    if (type == QEvent::KeyPress) {
      if (std::none_of(next.begin(), next.end(), same)) next.push_back(entry);
    } else if (!key->isAutoRepeat()) {
      next.erase(std::remove_if(next.begin(), next.end(), same), next.end());
    }
    // A modifier let go outside our windows leaves no release behind: trust the reported state.
    const auto modifiers = key->modifiers();
    auto dropUnless = [&](int k, Qt::KeyboardModifier m) {
      if (!(modifiers & m) && !(type == QEvent::KeyPress && entry.key == k)) {
        next.erase(std::remove_if(next.begin(), next.end(), [&](const HeldKey& h) { return h.key == k; }),
                   next.end());
      }
    };
    dropUnless(Qt::Key_Shift, Qt::ShiftModifier);
    dropUnless(Qt::Key_Control, Qt::ControlModifier);
    dropUnless(Qt::Key_Alt, Qt::AltModifier);
    dropUnless(Qt::Key_Meta, Qt::MetaModifier);
    if (next != held_) {
      held_ = std::move(next);
      for (auto* view : std::as_const(views_)) view->update();
    }
    return false;
  }

 private:
  static QString labelOf(const QKeyEvent& key) {
    if (key.key() >= Qt::Key_Space && key.key() <= Qt::Key_AsciiTilde) {
      return QString(QChar(key.key())).toLower();
    }
    return QKeySequence(key.key()).toString(QKeySequence::PortableText).toLower();
  }

  QSet<AppKeyCaps*> views_;
  std::vector<HeldKey> held_;
};

bool matches(const QString& label, const HeldKey& held) {
  if (label == QStringLiteral("⌘")) return held.key == Qt::Key_Meta || held.key == Qt::Key_Super_L || held.key == Qt::Key_Super_R;
  if (label == QStringLiteral("⌃")) return held.key == Qt::Key_Control;
  if (label == QStringLiteral("⌥")) return held.key == Qt::Key_Alt || held.key == Qt::Key_AltGr;
  if (label == QStringLiteral("⇧")) return held.key == Qt::Key_Shift;
  if (label == QStringLiteral("↑")) return held.key == Qt::Key_Up;
  if (label == QStringLiteral("↓")) return held.key == Qt::Key_Down;
  if (label == QStringLiteral("⌫")) return held.key == Qt::Key_Backspace;
  return !held.label.isEmpty() && label.compare(held.label, Qt::CaseInsensitive) == 0;
}

}  // namespace

AppKeyCaps::AppKeyCaps(QStringList keys, bool enabled, QWidget* parent)
    : QWidget(parent), keys_(std::move(keys)), enabled_(enabled) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  KeyboardWatch::instance().attach(this);
}

AppKeyCaps::~AppKeyCaps() { KeyboardWatch::instance().detach(this); }

void AppKeyCaps::setKeys(QStringList keys) {
  if (keys == keys_) return;
  keys_ = std::move(keys);
  updateGeometry();
  update();
}

void AppKeyCaps::setCapsEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  update();
}

bool AppKeyCaps::isHeld(int index) const {
  if (!enabled_ || index < 0 || index >= keys_.size()) return false;
  const auto& held = KeyboardWatch::instance().held();
  return std::any_of(held.begin(), held.end(), [&](const HeldKey& h) { return matches(keys_[index], h); });
}

int AppKeyCaps::heldKeyCount() { return int(KeyboardWatch::instance().held().size()); }

int AppKeyCaps::viewCount() { return KeyboardWatch::instance().views(); }

QFont AppKeyCaps::capFont() const {
  QFont f = font();
  f.setPixelSize(int(kFontSize));
  return f;
}

QRectF AppKeyCaps::capRect(int index) const {
  const QFontMetricsF metrics(capFont());
  const double height = std::ceil(kFontSize * kLineHeight) + 2;
  double x = 0;
  for (int i = 0; i < keys_.size(); ++i) {
    const double width = std::max(kMinWidth, metrics.horizontalAdvance(keys_[i]) + 8);
    if (i == index) return QRectF(x, 0, width, height);
    x += width + kGap;
  }
  return {};
}

QSize AppKeyCaps::sizeHint() const {
  if (keys_.isEmpty()) return {0, 0};
  const QRectF last = capRect(int(keys_.size()) - 1);
  return {int(std::ceil(last.right())), int(std::ceil(last.bottom()))};
}

void AppKeyCaps::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(capFont());
  const ControlColors colors = controlColors(this);
  const double top = std::max(0.0, (height() - capRect(0).height()) / 2);
  for (int i = 0; i < keys_.size(); ++i) {
    const QRectF rect = capRect(i).translated(0, top).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool held = isHeld(i);
    QPainterPath path;
    path.addRoundedRect(rect, kRadius, kRadius);
    if (held) painter.fillPath(path, withAlpha(colors.primary, 0.18));
    const QColor border = held ? withAlpha(colors.primary, 0.55)
                          : enabled_ ? colors.subtleBorder
                                     : withAlpha(colors.onSurface, 0.2);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
    painter.setPen(enabled_ ? colors.secondaryText : withAlpha(colors.onSurface, 0.38));
    painter.drawText(rect, Qt::AlignCenter, keys_[i]);
  }
}

}  // namespace vexa
