#include "vexa/features/sidebar/presentation/tree_row_list.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>

#include "vexa_ui/src/controls/app_glyphs.h"
#include "vexa_ui/src/theme/app_theme_tokens.h"
#include "vexa_ui/src/theme/theme_data.h"
#include "vexa_ui/src/theme/theme_extensions.h"

namespace vexa {

namespace {

constexpr char16_t kMoreGlyph = 0xe5d4;  // more_vert

// A rectangle given from the leading edge, placed for the direction.
QRectF placed(const QRectF& row, double fromLead, double width, double top, double height,
              Qt::LayoutDirection direction) {
  if (direction == Qt::RightToLeft) return QRectF(row.right() - fromLead - width, top, width, height);
  return QRectF(row.left() + fromLead, top, width, height);
}

QColor statusColor(const TreeRowDelegate::Palette& colors, AgentStatus status) {
  switch (group(status)) {
    case AgentStatusGroup::needsYou: return colors.needsYou;
    case AgentStatusGroup::errors: return colors.errors;
    case AgentStatusGroup::working: return colors.working;
    case AgentStatusGroup::ready: return colors.ready;
    default: return colors.muted;
  }
}

void paintStatus(QPainter* painter, const TreeRowDelegate::Palette& colors, const QRectF& box,
                 const TreeRowStatus& status) {
  const QColor color = statusColor(colors, status.status);
  const double d = box.width() * 0.6;
  const QRectF dot(box.center().x() - d / 2, box.center().y() - d / 2, d, d);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (status.seen) {
    painter->setPen(QPen(color, 1.5));
    painter->setBrush(Qt::NoBrush);
  } else {
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
  }
  painter->drawEllipse(dot);
  painter->restore();
}

// The text cut to the width, and its width; shaped once when it fits.
std::pair<QString, double> fitted(const QFontMetricsF& metrics, const QString& text, double width) {
  const double full = metrics.horizontalAdvance(text);
  if (full <= width) return {text, full};
  const QString cut = metrics.elidedText(text, Qt::ElideRight, width);
  return {cut, metrics.horizontalAdvance(cut)};
}

QFont sized(QFont font, double pixels, int weight = 400) {
  font.setPixelSize(int(std::lround(pixels)));
  font.setWeight(QFont::Weight(weight));
  return font;
}

}  // namespace

// --- model ---

bool TreeRowModel::setRows(QList<TreeRow> rows) {
  const bool sameKeys = rows.size() == rows_.size() && [&] {
    for (qsizetype i = 0; i < rows.size(); ++i)
      if (rows[i].key != rows_[i].key) return false;
    return true;
  }();
  if (!sameKeys) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    return true;
  }
  bool changed = false;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const bool same = rows[i].sameLook(rows_[i]);
    rows_[i] = std::move(rows[i]);
    if (!same) {
      changed = true;
      emit dataChanged(index(int(i)), index(int(i)));
    }
  }
  return changed;
}

const TreeRow* TreeRowModel::rowAt(int item) const {
  return item >= 0 && item < rows_.size() ? &rows_[item] : nullptr;
}

int TreeRowModel::indexOfKey(const QString& key) const {
  for (qsizetype i = 0; i < rows_.size(); ++i)
    if (rows_[i].key == key) return int(i);
  return -1;
}

int TreeRowModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant TreeRowModel::data(const QModelIndex& index, int role) const {
  const TreeRow* row = rowAt(index.row());
  if (!row || index.parent().isValid()) return {};
  switch (role) {
    case Qt::DisplayRole: return row->label;
    // Repository text never becomes markup.
    case Qt::ToolTipRole: return Qt::convertFromPlainText(row->tooltipText(), Qt::WhiteSpaceNormal);
    case Qt::AccessibleTextRole: return row->accessibleLabel();
    case Qt::AccessibleDescriptionRole: return row->hint ? QVariant(*row->hint) : QVariant();
    case KeyRole: return row->key;
    case DepthRole: return row->depth;
    case SelectedRole: return row->selected;
    case CurrentRole: return row->current;
    case ExpandedRole: return row->expanded ? QVariant(*row->expanded) : QVariant();
    case ButtonRole: return bool(row->onTap);
    case HasActionsRole: return !row->actions.isEmpty();
    default: return {};
  }
}

// --- delegate ---

double TreeRowDelegate::heightOf(const TreeRow& row) {
  const bool lines = row.kind == TreeRow::Kind::tree || row.kind == TreeRow::Kind::branch;
  return lines && row.subtitle ? kTwoLineHeight : kRowHeight;
}

QRectF TreeRowDelegate::actionsRect(const QRectF& row, Qt::LayoutDirection direction) {
  const double top = row.center().y() - kRowHeight / 2;
  return placed(row, row.width() - kActionsWidth, kActionsWidth, top, kRowHeight, direction);
}

QRectF TreeRowDelegate::quickRect(const QRectF& row, Qt::LayoutDirection direction) {
  const double top = row.center().y() - 12;
  return placed(row, row.width() - kActionsWidth - 24, 24, top, 24, direction);
}

QList<double> TreeRowDelegate::guideXs(const TreeRow& row, const QRectF& rect, Qt::LayoutDirection direction) {
  const double inset = row.kind == TreeRow::Kind::tree ? 0 : 3;
  QList<double> xs;
  if (row.kind == TreeRow::Kind::branch || row.kind == TreeRow::Kind::heading || row.kind == TreeRow::Kind::note)
    return xs;
  for (double centre : treeGuideCentres(row.depth, inset)) {
    const double fromLead = kBarWidth + centre;
    xs << (direction == Qt::RightToLeft ? rect.right() - fromLead : rect.left() + fromLead);
  }
  return xs;
}

const TreeRowDelegate::Palette& TreeRowDelegate::paletteFor(const QWidget* widget) const {
  ThemeRef theme = themeOf(widget);
  if (theme == theme_) return palette_;
  const AppThemeTokens tokens(*theme);
  const StatusColors status = StatusColors::ofTheme(*theme);
  palette_ = Palette{theme->scheme.onSurface.toQColor(),
                     tokens.secondaryTextColor().toQColor(),
                     theme->scheme.primary.toQColor(),
                     tokens.selectedRowColor().toQColor(),
                     tokens.rowHoverColor().toQColor(),
                     tokens.subtleBorderColor().toQColor(),
                     tokens.controlColor().toQColor(),
                     status.warning.toQColor(),
                     status.error.toQColor(),
                     status.info.toQColor(),
                     status.success.toQColor()};
  theme_ = std::move(theme);
  return palette_;
}

const TreeRowDelegate::Fonts& TreeRowDelegate::fontsFor(const QFont& base) const {
  if (fonts_ && fonts_->base == base) return *fonts_;
  QFont heading = sized(base, 11, 600);
  heading.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  fonts_.reset(new Fonts{base, sized(base, 13), sized(base, 13, 600), sized(base, 11), sized(base, 12),
                         sized(base, 12, 600), sized(base, 8, 600), sized(base, 12), heading});
  return *fonts_;
}

bool TreeRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
  const auto* model = qobject_cast<const TreeRowModel*>(index.model());
  const TreeRow* row = model ? model->rowAt(index.row()) : nullptr;
  if (row && event->type() == QEvent::ToolTip) {
    std::optional<QString> tip;
    if (row->quick && quickRect(option.rect, option.direction).contains(event->pos())) {
      tip = row->quick->tooltip;
    } else if (!row->actions.isEmpty() && actionsRect(option.rect, option.direction).contains(event->pos())) {
      tip = QStringLiteral("Actions for ") + row->label;
    }
    if (tip) {
      QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(*tip, Qt::WhiteSpaceNormal), view);
      return true;
    }
  }
  return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QSize TreeRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const TreeRowModel*>(index.model());
  const TreeRow* row = model ? model->rowAt(index.row()) : nullptr;
  return {option.rect.width(), int(row ? heightOf(*row) : kRowHeight)};
}

void TreeRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const TreeRowModel*>(index.model());
  const TreeRow* row = model ? model->rowAt(index.row()) : nullptr;
  if (!row) return;
  const Palette& colors = paletteFor(option.widget);
  const QColor& text = colors.text;
  const QColor& muted = colors.muted;
  const QColor& accent = colors.accent;
  const QRectF rect = option.rect;
  const Qt::LayoutDirection dir = option.direction;
  const bool hovered = option.state & QStyle::State_MouseOver;
  const bool focused = (option.state & QStyle::State_HasFocus) != 0;
  const Fonts& fonts = fontsFor(option.widget ? option.widget->font() : QFont());
  auto alignLead = [&](Qt::Alignment vertical) {
    return vertical | (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
  };
  painter->save();
  if (row->selected) {
    painter->fillRect(rect, colors.selected);
  } else if (hovered && row->onTap) {
    painter->fillRect(rect, colors.hover);
  }
  // The guides: one line per ancestor level, under that level's icons.
  painter->setPen(Qt::NoPen);
  painter->setBrush(colors.guide);
  for (double x : guideXs(*row, rect, dir)) painter->drawRect(QRectF(x - 0.5, rect.top(), 1, rect.height()));

  const double end = rect.width() - kActionsWidth - 8 - (row->quick ? 24 : 0);  // from the leading edge
  if (row->kind == TreeRow::Kind::heading || row->kind == TreeRow::Kind::note) {
    // A sub-heading (depth 1) stands further in, in larger type.
    const double lead = 8 + 8.0 * row->depth;
    const QFont& font = row->kind == TreeRow::Kind::note ? fonts.small : row->depth > 0 ? fonts.title : fonts.heading;
    painter->setFont(font);
    painter->setPen(muted);
    painter->drawText(placed(rect, lead, rect.width() - lead - 8, rect.top(), rect.height(), dir),
                      alignLead(Qt::AlignVCenter), row->label);
    painter->restore();
    return;
  }
  if (row->kind == TreeRow::Kind::more) {
    const double lead = row->depth * 22.0 + 3;
    painter->setFont(fonts.more);
    painter->setPen(accent);
    painter->drawText(placed(rect, lead, end - lead, rect.top(), rect.height(), dir), alignLead(Qt::AlignVCenter),
                      row->label);
    painter->restore();
    return;
  }
  if (row->kind == TreeRow::Kind::agent) {
    double x = kBarWidth + row->depth * 22.0 + 11;
    const double top = rect.center().y() - 7;
    if (row->trailing) paintStatus(painter, colors, placed(rect, x, 14, top, 14, dir), *row->trailing);
    x += 14 + 4;
    // The provider's mark: its initial in a small round badge.
    const QRectF mark = placed(rect, x, 12, rect.center().y() - 6, 12, dir);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(colors.control);
    painter->drawEllipse(mark);
    painter->setPen(muted);
    painter->setFont(fonts.badge);
    painter->drawText(mark, Qt::AlignCenter, row->provider.left(1).toUpper());
    x += 12 + 6;
    const QFont& ageFont = fonts.small;
    const double ageWidth = row->age.isEmpty() ? 0 : fonts.smallMetrics.horizontalAdvance(row->age) + 6;
    const QFont& title = row->unread ? fonts.titleBold : fonts.title;
    const QFontMetricsF& titleMetrics = row->unread ? fonts.titleBoldMetrics : fonts.titleMetrics;
    const double titleWidth = std::max(0.0, end - x - ageWidth);
    painter->setFont(title);
    painter->setPen(text);
    painter->drawText(placed(rect, x, titleWidth, rect.top(), rect.height(), dir), alignLead(Qt::AlignVCenter),
                      fitted(titleMetrics, row->label, titleWidth).first);
    if (ageWidth > 0) {
      painter->setFont(ageFont);
      painter->setPen(muted);
      painter->drawText(placed(rect, end - ageWidth + 6, ageWidth - 6, rect.top(), rect.height(), dir),
                        alignLead(Qt::AlignVCenter), row->age);
    }
    painter->restore();
    return;
  }

  // The selection bar at the leading edge.
  if (row->selected)
    painter->fillRect(placed(rect, 0, kBarWidth, rect.center().y() - kRowHeight / 2, kRowHeight, dir), accent);
  double x = kBarWidth + (row->kind == TreeRow::Kind::branch ? 12.0 * row->depth : 22.0 * row->depth) + 8;
  const double lineTop = row->subtitle ? rect.top() + 5 : rect.top();
  const double lineHeight = row->subtitle ? 18 : rect.height();
  paintGlyph(*painter, placed(rect, x, 16, lineTop + lineHeight / 2 - 8, 16, dir), row->icon,
             row->current ? accent : muted, 16);
  x += 16 + 8;
  // The trailing end: size, then the status before it.
  double trailEnd = end;
  const QFont& small = fonts.small;
  if (row->size) {
    const double w = fonts.smallMetrics.horizontalAdvance(*row->size);
    painter->setFont(small);
    painter->setPen(muted);
    painter->drawText(placed(rect, trailEnd - w, w, lineTop, lineHeight, dir), Qt::AlignCenter, *row->size);
    trailEnd -= w + 6;
  }
  if (row->trailing) {
    paintStatus(painter, colors, placed(rect, trailEnd - 14, 14, lineTop + lineHeight / 2 - 7, 14, dir), *row->trailing);
    trailEnd -= 14 + 6;
  }
  const QFont& label = row->current ? fonts.labelBold : fonts.label;
  const QFontMetricsF& labelMetrics = row->current ? fonts.labelBoldMetrics : fonts.labelMetrics;
  const double chevron = row->expanded ? 14 + 2 : 0;
  const double room = std::max(0.0, trailEnd - x - chevron);
  const auto [shown, shownWidth] = fitted(labelMetrics, row->label, room);
  const double labelWidth = std::min(room, shownWidth + 1);
  painter->setFont(label);
  painter->setPen(text);
  painter->drawText(placed(rect, x, labelWidth, lineTop, lineHeight, dir), alignLead(Qt::AlignVCenter), shown);
  if (row->expanded) {
    const QChar chevronGlyph = *row->expanded ? QChar(glyph::expandMore) : QChar(glyph::chevronRight);
    paintGlyph(*painter, placed(rect, x + labelWidth + 2, 14, lineTop + lineHeight / 2 - 7, 14, dir), chevronGlyph, muted, 14);
  }
  if (row->subtitle) {
    const double width = std::max(0.0, end - x);
    painter->setFont(small);
    painter->setPen(muted);
    painter->drawText(placed(rect, x, width, lineTop + lineHeight, 14, dir), alignLead(Qt::AlignVCenter),
                      fitted(fonts.smallMetrics, *row->subtitle, width).first);
  }
  if (row->quick) {
    QColor color = muted;
    if (!row->quick->enabled) color.setAlphaF(0.4);
    paintGlyph(*painter, quickRect(rect, dir), row->quick->glyph, color, 16);
  }
  const bool revealed = row->selected || hovered || focused || (revealed_ && revealed_(index));
  if (!row->actions.isEmpty() && revealed)
    paintGlyph(*painter, actionsRect(rect, dir), QChar(kMoreGlyph), muted, 16);
  painter->restore();
}

// --- list ---

TreeRowList::TreeRowList(QWidget* parent)
    : QListView(parent), model_(new TreeRowModel(this)), delegate_(new TreeRowDelegate(this)) {
  setModel(model_);
  setItemDelegate(delegate_);
  setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_Hover);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  opener_ = [](QWidget* context, std::vector<AppMenuEntry<QString>> entries, QPoint at) {
    return showAppContextMenu<QString>(context, std::move(entries), at);
  };
}

bool TreeRowList::openMenu(const QString& key, QPoint viewportPoint) {
  const TreeRow* row = model_->rowAt(model_->indexOfKey(key));
  if (!row || row->actions.isEmpty() || !opener_) return false;
  const QPoint at = viewport()->mapTo(window(), viewportPoint);
  OneShot<std::optional<QString>> chosen = opener_(this, treeRowEntries(row->actions), at);
  QPointer<TreeRowList> self(this);
  chosen.then([self, key, chosen] {
    if (!self || chosen.error()) return;
    const std::optional<QString> id = chosen.result();
    if (!id) return;
    // The row may have left the list while the menu was open: its choice is dropped then.
    const TreeRow* now = self->model_->rowAt(self->model_->indexOfKey(key));
    if (now && now->onAction) now->onAction(*id);
  });
  return true;
}

void TreeRowList::keyPressEvent(QKeyEvent* event) {
  const TreeRow* row = model_->rowAt(currentIndex().row());
  const bool alt = event->modifiers() & Qt::AltModifier;
  const int key = event->key();
  if (row && alt && (key == Qt::Key_Up || key == Qt::Key_Down) && row->onNudge) {
    row->onNudge(key == Qt::Key_Up ? -1 : 1);
    event->accept();
    return;
  }
  if (key == Qt::Key_Menu || (key == Qt::Key_F10 && (event->modifiers() & Qt::ShiftModifier))) {
    if (row && !row->actions.isEmpty()) {
      openMenu(row->key, visualRect(currentIndex()).center());
      event->accept();
    } else {
      event->ignore();
    }
    return;
  }
  if (row && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && row->onTap) {
    row->onTap();
    event->accept();
    return;
  }
  if (alt && (key == Qt::Key_Up || key == Qt::Key_Down)) {
    // Without a nudge Alt+arrows move like the arrows.
    QKeyEvent plain(event->type(), key, event->modifiers() & ~Qt::AltModifier, event->text());
    QListView::keyPressEvent(&plain);
    event->setAccepted(plain.isAccepted());
    return;
  }
  QListView::keyPressEvent(event);
}

void TreeRowList::mousePressEvent(QMouseEvent* event) {
  pressed_ = indexAt(event->position().toPoint());
  QListView::mousePressEvent(event);
}

void TreeRowList::mouseReleaseEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  const bool same = index.isValid() && index == pressed_;
  pressed_ = QPersistentModelIndex();
  QListView::mouseReleaseEvent(event);
  if (!same || event->button() != Qt::LeftButton) return;
  const TreeRow* row = model_->rowAt(index.row());
  if (!row) return;
  const QRectF button = TreeRowDelegate::actionsRect(visualRect(index), layoutDirection());
  if (row->quick && TreeRowDelegate::quickRect(visualRect(index), layoutDirection()).contains(event->position())) {
    if (row->quick->enabled && row->quick->run) row->quick->run();
    return;
  }
  const bool hasButton = row->kind == TreeRow::Kind::tree || row->kind == TreeRow::Kind::branch;
  if (hasButton && !row->actions.isEmpty() && button.contains(event->position())) {
    const QPoint at = layoutDirection() == Qt::RightToLeft ? button.bottomLeft().toPoint()
                                                           : button.bottomRight().toPoint();
    openMenu(row->key, at);
    return;
  }
  if (row->onTap) row->onTap();
}

void TreeRowList::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Keyboard) {
    const TreeRow* row = model_->rowAt(currentIndex().row());
    if (row && openMenu(row->key, visualRect(currentIndex()).center())) event->accept();
    else event->ignore();
    return;
  }
  // Events of the viewport arrive here in its coordinates.
  const QModelIndex index = indexAt(event->pos());
  const TreeRow* row = model_->rowAt(index.row());
  if (row && openMenu(row->key, event->pos())) event->accept();
  else event->ignore();
}

}  // namespace vexa
