#include "vexa_ui/src/widgets/app_menu.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "vexa_ui/src/theme/theme_data.h"
#include "vexa_ui/src/widgets/app_key_caps.h"
#include "vexa_ui/src/widgets/control_colors.h"
#include "vexa_ui/src/widgets/custom_tooltip.h"

namespace vexa {

namespace {

constexpr int kPad = 8;
constexpr int kMark = 16;
constexpr int kRowHeight = 28;
constexpr int kDescriptionLine = 16;

QFont sized(QFont font, int pixels, int weight = -1) {
  font.setPixelSize(pixels);
  if (weight > 0) font.setWeight(QFont::Weight(weight));
  return font;
}

bool choosable(const AppMenuRowSpec& rowSpec) {
  return rowSpec.enabled && (rowSpec.kind == AppMenuRowSpec::Kind::item || rowSpec.kind == AppMenuRowSpec::Kind::submenu);
}

}  // namespace

const AppMenuRowSpec* appMenuAccelerator(const std::vector<AppMenuGroup>& groups, const QString& typed) {
  const QString key = typed.toLower();
  if (key.size() != 1) return nullptr;
  for (const auto& group : groups) {
    for (const auto& row : group.rows) {
      if (row.kind == AppMenuRowSpec::Kind::item && row.enabled && row.shortcut && row.shortcut->toLower() == key) {
        return &row;
      }
    }
  }
  return nullptr;
}

// One row of a menu.
class AppMenuRowWidget : public QWidget {
 public:
  AppMenuRowWidget(const AppMenuRowSpec& rowSpec, int index, AppMenuPopup* menu)
      : QWidget(menu), spec_(rowSpec), index_(index), menu_(menu) {
    setObjectName(rowSpec.key.isEmpty() ? QStringLiteral("app-menu-row") : rowSpec.key);
    setMouseTracking(true);
    setAccessibleName(rowSpec.label);
    using Kind = AppMenuRowSpec::Kind;
    if (rowSpec.kind == Kind::content) {
      auto* layout = new QHBoxLayout(this);
      layout->setContentsMargins(kPad, 4, kPad, 4);
      if (rowSpec.content) layout->addWidget(rowSpec.content());
      return;
    }
    if (rowSpec.kind == Kind::item && rowSpec.shortcut) {
      caps_ = new AppKeyCaps({rowSpec.shortcut->toUpper()}, rowSpec.enabled, this);
    }
    if (rowSpec.leading) {
      leading_ = rowSpec.leading();
      leading_->setParent(this);
      leading_->setFixedSize(kMark, kMark);
    }
    if (rowSpec.tooltip && !rowSpec.tooltip->isEmpty()) CustomTooltip::attach(this, *rowSpec.tooltip);
  }

  const AppMenuRowSpec& rowSpec() const { return spec_; }

  bool hasMark() const { return leading_ || !spec_.icon.isEmpty(); }
  bool checkColumn() const {
    return spec_.anyChecked && spec_.kind == AppMenuRowSpec::Kind::item;
  }
  int leadingWidth() const {
    if (spec_.kind == AppMenuRowSpec::Kind::submenu) {
      if (!hasMark() && !spec_.anyChecked) return 0;
      return (spec_.anyChecked ? kMark + (hasMark() ? 8 + kMark : 0) : kMark);
    }
    if (checkColumn()) return kMark + (hasMark() ? 8 + kMark : 0);
    return hasMark() ? kMark : 0;
  }
  int trailingWidth() const {
    int width = 0;
    const QFontMetrics small(sized(font(), 12));
    if (spec_.detail) width += small.horizontalAdvance(*spec_.detail) + (spec_.kind == AppMenuRowSpec::Kind::submenu ? 4 : 8);
    if (caps_) width += caps_->sizeHint().width();
    if (spec_.kind == AppMenuRowSpec::Kind::submenu) width += kMark;
    return width;
  }

  QSize sizeHint() const override {
    using Kind = AppMenuRowSpec::Kind;
    if (spec_.kind == Kind::content) return QWidget::sizeHint();
    const QFontMetrics metrics(font());
    if (spec_.kind == Kind::header) {
      return {2 * kPad + QFontMetrics(sized(font(), 12, 600)).horizontalAdvance(spec_.label), 22};
    }
    const int lead = leadingWidth();
    int width = kPad + lead + (lead ? 8 : 0) + metrics.horizontalAdvance(spec_.label) + 8 + trailingWidth() + kPad;
    if (spec_.description) {
      const int lead = leadingWidth();
      const int x = kPad + lead + (lead ? 8 : 0);
      width = std::max(width, x + QFontMetrics(sized(font(), 12)).horizontalAdvance(*spec_.description) + kPad);
    }
    return {width, kRowHeight + (spec_.description ? kDescriptionLine : 0)};
  }

  // The height at the menu's width: the description takes up to two lines.
  int heightAt(int rowWidth) const {
    if (!spec_.description || spec_.kind == AppMenuRowSpec::Kind::content) return sizeHint().height();
    const int lead = leadingWidth();
    const int x = kPad + lead + (lead ? 8 : 0);
    const QFontMetrics small(sized(font(), 12));
    const QRect box = small.boundingRect(QRect(0, 0, std::max(1, rowWidth - kPad - x), 1000), Qt::TextWordWrap,
                                         *spec_.description);
    const int lines = std::clamp((box.height() + small.lineSpacing() - 1) / small.lineSpacing(), 1, 2);
    return kRowHeight + lines * kDescriptionLine;
  }

  void resizeEvent(QResizeEvent*) override {
    if (caps_) {
      const QSize hint = caps_->sizeHint();
      caps_->setGeometry(width() - kPad - hint.width(), (kRowHeight - hint.height()) / 2, hint.width(), hint.height());
    }
    if (leading_) {
      const int x = kPad + (checkColumn() ? kMark + 8 : 0);
      leading_->move(x, (kRowHeight - kMark) / 2);
    }
  }

  void paintEvent(QPaintEvent*) override {
    using Kind = AppMenuRowSpec::Kind;
    if (spec_.kind == Kind::content) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeRef theme = themeOf(this);
    const ControlColors colors = controlColors(this);
    if (spec_.kind == Kind::header) {
      painter.setFont(sized(font(), 12, 600));
      painter.setPen(colors.secondaryText);
      const QRect box = rect().adjusted(kPad, 2, -kPad, 0);
      painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                       painter.fontMetrics().elidedText(spec_.label, Qt::ElideRight, box.width()));
      return;
    }
    if (menu_->currentRow() == index_ && spec_.enabled) {
      QPainterPath path;
      path.addRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 4, 4);
      painter.fillPath(path, theme->hoverColor.toQColor());
    }
    const QColor destructive = theme->scheme.error.toQColor();
    QColor text = spec_.destructive ? destructive : spec_.accent ? colors.primary : colors.onSurface;
    if (!spec_.enabled) text = withAlpha(colors.onSurface, 0.38);
    int x = kPad;
    const int markTop = (kRowHeight - kMark) / 2;
    const bool checks = spec_.kind == Kind::item ? checkColumn() : spec_.anyChecked;
    if (checks) {
      if (spec_.kind == Kind::item && spec_.checked.value_or(false)) {
        painter.setPen(QPen(text, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(x + 3.5, markTop + 8.5), QPointF(x + 6.5, markTop + 11.5),
                                        QPointF(x + 12.5, markTop + 4.5)}));
      }
      x += kMark + (hasMark() ? 8 : 0);
    }
    if (!leading_ && !spec_.icon.isEmpty()) {
      QColor iconColor = spec_.destructive ? destructive : spec_.accent ? colors.primary : colors.secondaryText;
      if (!spec_.enabled) iconColor = withAlpha(colors.onSurface, 0.38);
      painter.setPen(iconColor);
      painter.setFont(sized(font(), kMark));
      painter.drawText(QRect(x, markTop, kMark, kMark), Qt::AlignCenter, spec_.icon);
    }
    if (hasMark()) x += kMark;
    if (leadingWidth() > 0) x += 8;
    const int right = width() - kPad - trailingWidth();
    painter.setFont(font());
    painter.setPen(text);
    const QRect title(x, 0, std::max(0, right - x - (spec_.detail ? 8 : 0)), kRowHeight);
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(spec_.label, Qt::ElideRight, title.width()));
    if (spec_.description) {
      painter.setFont(sized(font(), 12));
      painter.setPen(spec_.enabled ? colors.secondaryText : withAlpha(colors.onSurface, 0.38));
      const QRect box(x, kRowHeight - 6, width() - kPad - x, height() - kRowHeight + 4);
      painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, *spec_.description);
    }
    int trailing = right;
    if (spec_.detail) {
      painter.setFont(sized(font(), 12));
      painter.setPen(spec_.enabled ? colors.secondaryText : withAlpha(colors.onSurface, 0.38));
      const int w = painter.fontMetrics().horizontalAdvance(*spec_.detail);
      painter.drawText(QRect(trailing, 0, w, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter, *spec_.detail);
      trailing += w + (spec_.kind == Kind::submenu ? 4 : 8);
    }
    if (spec_.kind == Kind::submenu) {
      painter.setPen(QPen(text, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      const double cx = trailing + 8;
      const double cy = kRowHeight / 2.0;
      painter.drawPolyline(QPolygonF({QPointF(cx - 2, cy - 4), QPointF(cx + 2, cy), QPointF(cx - 2, cy + 4)}));
    }
  }

  void mouseMoveEvent(QMouseEvent*) override {
    if (choosable(spec_)) menu_->setCurrent(index_);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) menu_->activate(index_);
  }

 private:
  const AppMenuRowSpec& spec_;
  int index_;
  AppMenuPopup* menu_;
  AppKeyCaps* caps_ = nullptr;
  QWidget* leading_ = nullptr;
};

// --- popup ---

AppMenuPopup::AppMenuPopup(GroupsProvider groups, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), provider_(std::move(groups)) {
  setObjectName(QStringLiteral("app-menu"));
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(0);
}

AppMenuPopup::~AppMenuPopup() {
  if (submenu_) delete submenu_.data();
}

void AppMenuPopup::setWidthBounds(int minimum, int maximum) {
  minWidth_ = minimum;
  maxWidth_ = std::max(minimum, maximum);
}

QList<QWidget*> AppMenuPopup::rowWidgets() const { return rows_; }

void AppMenuPopup::build(const std::vector<AppMenuGroup>& groups) {
  groups_ = groups;
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  for (QWidget* row : std::as_const(rows_)) delete row;
  rows_.clear();
  specs_.clear();
  while (layout->count() > 0) delete layout->takeAt(0);
  for (size_t g = 0; g < groups_.size(); ++g) {
    if (g > 0) layout->addSpacing(9);  // the section line is painted in the gap
    for (const auto& rowSpec : groups_[g].rows) {
      auto* row = new AppMenuRowWidget(rowSpec, int(rows_.size()), this);
      layout->addWidget(row);
      rows_.append(row);
      specs_.push_back(&rowSpec);
    }
  }
  int width = minWidth_;
  for (QWidget* row : std::as_const(rows_)) width = std::max(width, row->sizeHint().width());
  width = std::min(width, maxWidth_);
  for (QWidget* row : std::as_const(rows_)) {
    auto* menuRow = static_cast<AppMenuRowWidget*>(row);
    if (menuRow->rowSpec().kind != AppMenuRowSpec::Kind::content) menuRow->setFixedHeight(menuRow->heightAt(width));
  }
  layout->activate();
  resize(width, layout->sizeHint().height());
  current_ = -1;
}

void AppMenuPopup::popupAt(QPoint global, AppMenuAlign align) {
  build(provider_());
  QPoint at = global;
  if (align == AppMenuAlign::end) at.rx() -= width();
  move(at);
  show();
  raise();
  activateWindow();
  setFocus(Qt::PopupFocusReason);
}

void AppMenuPopup::setCurrent(int index) {
  if (index == current_) return;
  current_ = index;
  for (QWidget* row : std::as_const(rows_)) row->update();
}

void AppMenuPopup::stepCurrent(int step) {
  const int count = int(rows_.size());
  if (count == 0) return;
  int index = current_;
  for (int tries = 0; tries < count; ++tries) {
    index = index < 0 ? (step > 0 ? 0 : count - 1) : (index + step + count) % count;
    if (choosable(*specs_[size_t(index)])) {
      setCurrent(index);
      return;
    }
  }
}

void AppMenuPopup::activate(int index) {
  if (index < 0 || index >= int(specs_.size())) return;
  const AppMenuRowSpec& rowSpec = *specs_[size_t(index)];
  if (!rowSpec.enabled) return;
  if (rowSpec.kind == AppMenuRowSpec::Kind::submenu) {
    openSub(index);
  } else if (rowSpec.kind == AppMenuRowSpec::Kind::item && rowSpec.onPress) {
    // A copy: the press may close and rebuild this menu.
    auto press = rowSpec.onPress;
    press();
  }
}

void AppMenuPopup::openSub(int index) {
  const AppMenuRowSpec& rowSpec = *specs_[size_t(index)];
  if (!rowSpec.submenu || !rowSpec.enabled) return;
  if (submenu_) submenu_->close();
  auto groups = rowSpec.submenu;
  submenu_ = new AppMenuPopup([groups] { return *groups; }, this);
  submenu_->parentMenu_ = this;
  submenu_->setAttribute(Qt::WA_DeleteOnClose);
  QWidget* row = rows_[index];
  submenu_->popupAt(row->mapToGlobal(QPoint(row->width(), -4)));
  submenu_->stepCurrent(1);
}

void AppMenuPopup::keyPressEvent(QKeyEvent* event) {
  const auto mods = event->modifiers();
  if (!event->isAutoRepeat() && !(mods & (Qt::MetaModifier | Qt::ControlModifier | Qt::AltModifier)) &&
      event->text().toLower().size() == 1 && !event->text().at(0).isSpace()) {
    // Entries are fetched anew: an accelerator acts on what the menu would show now. Only the
    // top-level items have accelerators, also while a submenu has the keys.
    const AppMenuPopup* root = this;
    while (root->parentMenu_) root = root->parentMenu_;
    const auto fresh = root->provider_();
    if (const AppMenuRowSpec* row = appMenuAccelerator(fresh, event->text())) {
      auto press = row->onPress;
      event->accept();
      if (press) press();
      return;
    }
  }
  switch (event->key()) {
    case Qt::Key_Down:
      stepCurrent(1);
      break;
    case Qt::Key_Up:
      stepCurrent(-1);
      break;
    case Qt::Key_Home:
      current_ = -1;
      stepCurrent(1);
      break;
    case Qt::Key_End:
      current_ = -1;
      stepCurrent(-1);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      activate(current_);
      break;
    case Qt::Key_Right:
      if (current_ >= 0 && specs_[size_t(current_)]->kind == AppMenuRowSpec::Kind::submenu) openSub(current_);
      break;
    case Qt::Key_Left:
      if (parentMenu_) close();
      break;
    case Qt::Key_Escape:
      close();
      break;
    default:
      event->ignore();
      return;
  }
  event->accept();
}

void AppMenuPopup::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ControlColors colors = controlColors(parentWidget() ? parentWidget() : this);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), colors.popupRadius, colors.popupRadius);
  painter.fillPath(path, colors.popup);
  painter.setPen(QPen(colors.popupBorder, 1));
  painter.drawPath(path);
  // Section lines between the groups.
  for (int i = 1; i < rows_.size(); ++i) {
    const int gap = rows_[i]->y() - rows_[i - 1]->geometry().bottom();
    if (gap > 4) {
      const int y = rows_[i - 1]->geometry().bottom() + gap / 2;
      painter.fillRect(QRect(0, y, width(), 1), colors.subtleBorder);
    }
  }
}

void AppMenuPopup::hideEvent(QHideEvent* event) {
  if (submenu_) submenu_->close();
  QWidget::hideEvent(event);
  Q_EMIT closed();
}

// --- button ---

AppMenuButton::AppMenuButton(AppMenuPopup::GroupsProvider groups, Options options, QWidget* parent)
    : QWidget(parent), groups_(std::move(groups)), options_(std::move(options)) {
  if (!options_.key.isEmpty()) setObjectName(options_.key);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  std::function<void()> onPressed;
  if (options_.enabled) onPressed = [this] { toggle(); };
  if (options_.builder) {
    trigger_ = options_.builder(this, onPressed);
  } else {
    QAbstractButton* button = nullptr;
    if (!options_.icon.isEmpty()) {
      auto* tool = new QToolButton(this);
      tool->setAutoRaise(true);
      tool->setText(options_.icon);
      button = tool;
    } else {
      auto* push = new QPushButton(options_.text, this);
      push->setFlat(true);
      push->setStyleSheet(QStringLiteral("padding: 0px 8px;"));
      button = push;
    }
    button->setObjectName(QStringLiteral("AppMenuButton"));
    button->setEnabled(options_.enabled);
    if (onPressed) connect(button, &QAbstractButton::clicked, this, onPressed);
    trigger_ = button;
  }
  trigger_->setAccessibleName(options_.semanticLabel);
  layout->addWidget(trigger_);
}

AppMenuButton::~AppMenuButton() {
  if (popup_) delete popup_.data();
}

bool AppMenuButton::isOpen() const { return popup_ && popup_->isVisible(); }

void AppMenuButton::toggle() {
  if (isOpen()) {
    close();
    return;
  }
  if (options_.onOpen) options_.onOpen();
  returnTarget_ = QApplication::focusWidget();
  if (popup_) delete popup_.data();
  popup_ = new AppMenuPopup(groups_, this);
  popup_->setAccessibleName(options_.semanticLabel);
  connect(popup_, &AppMenuPopup::closed, this, [this] {
    // Focus goes back to where it was before the menu opened, else to the trigger.
    QPointer<QWidget> target = returnTarget_ ? returnTarget_ : QPointer<QWidget>(trigger_);
    returnTarget_ = nullptr;
    QTimer::singleShot(0, this, [target] {
      if (target && target->isVisible()) target->setFocus(Qt::PopupFocusReason);
    });
    if (popup_) popup_->deleteLater();
  });
  const QPoint corner = options_.align == AppMenuAlign::end ? trigger_->rect().bottomRight() + QPoint(1, 1)
                                                             : trigger_->rect().bottomLeft() + QPoint(0, 1);
  popup_->popupAt(trigger_->mapToGlobal(corner), options_.align);
}

void AppMenuButton::close() {
  if (popup_ && popup_->isVisible()) popup_->close();
}

// --- anchor ---

AppMenuAnchor::AppMenuAnchor(QWidget* child, AppMenuPopup::GroupsProvider groups, Options options)
    : QObject(child), child_(child), groups_(std::move(groups)), options_(std::move(options)) {}

AppMenuAnchor::~AppMenuAnchor() {
  if (popup_) delete popup_.data();
}

void AppMenuAnchor::setOpen(bool open) {
  if (open == open_) return;
  open_ = open;
  if (!open) {
    if (popup_) popup_->close();
    return;
  }
  popup_ = new AppMenuPopup(groups_, child_);
  popup_->setAttribute(Qt::WA_DeleteOnClose);
  popup_->setWidthBounds(options_.width, options_.width);
  popup_->setAccessibleName(options_.semanticLabel);
  connect(popup_, &AppMenuPopup::closed, this, [this] {
    if (!open_) return;
    open_ = false;
    if (options_.onOpenChanged) options_.onOpenChanged(false);
  });
  const QPoint corner = options_.align == AppMenuAlign::end ? child_->rect().bottomRight() + QPoint(1, 1)
                                                             : child_->rect().bottomLeft() + QPoint(0, 1);
  popup_->popupAt(child_->mapToGlobal(corner), options_.align);
}

// --- context menu ---

AppMenuPopup* openContextPopup(QWidget* context, QPoint windowPosition, AppMenuPopup::GroupsProvider groups,
                               std::function<void()> onDismissed) {
  QWidget* window = context->window();
  auto* popup = new AppMenuPopup(std::move(groups), window);
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setAccessibleDescription(QStringLiteral("Dismiss menu"));
  QObject::connect(popup, &AppMenuPopup::closed, popup, [onDismissed] {
    if (onDismissed) onDismissed();
  });
  popup->popupAt(window->mapToGlobal(windowPosition));
  return popup;
}

}  // namespace vexa
