#include "vexa/features/repository/presentation/change_list.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "vexa_ui/src/controls/app_glyphs.h"
#include "vexa_ui/src/theme/app_theme_tokens.h"
#include "vexa_ui/src/theme/theme_data.h"
#include "vexa_ui/src/theme/theme_extensions.h"

namespace vexa {

bool ChangeListModel::setRows(QList<ChangeRow> rows, QString emptyText) {
  if (rows == rows_ && emptyText == emptyText_) return false;
  beginResetModel();
  rows_ = std::move(rows);
  emptyText_ = std::move(emptyText);
  endResetModel();
  return true;
}

void ChangeListModel::setDecorations(std::optional<QString> selectedId, QSet<QString> pending) {
  if (selectedId == selectedId_ && pending == pending_) return;
  selectedId_ = std::move(selectedId);
  pending_ = std::move(pending);
  if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
}

const ChangeRow* ChangeListModel::rowAt(int item) const {
  if (item < 0 || item >= rows_.size()) return nullptr;
  return &rows_[item];
}

int ChangeListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return rows_.isEmpty() ? 1 : int(rows_.size());
}

QString ChangeListModel::accessibleLabel(const GitChange& change, bool pending) {
  QStringList parts{change.path};
  if (change.oldPath && change.status.startsWith(QLatin1Char('R'))) parts << QStringLiteral("renamed from ") + *change.oldPath;
  parts << change.statusLabel() << scopeLabel(change.scope);
  if (change.vxignored) parts << QStringLiteral("listed in .vxignore");
  if (pending) parts << QStringLiteral("in the change queue");
  return parts.join(QStringLiteral(", "));
}

QVariant ChangeListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const ChangeRow* row = rowAt(index.row());
  if (!row) {
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return emptyText_;
    if (role == EmptyRole) return true;
    return {};
  }
  if (role == RowRole) return QVariant::fromValue(index.row());
  if (auto* scope = std::get_if<ChangeScopeRow>(row)) {
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
      return scopeLabel(scope->scope) + QStringLiteral(" · ") + QString::number(scope->count);
    }
  } else if (auto* folder = std::get_if<ChangeFolderRow>(row)) {
    if (role == Qt::DisplayRole) return folder->name;
    if (role == Qt::AccessibleTextRole) {
      return folder->fullPath + QStringLiteral(", folder, ") + QString::number(folder->count) +
             (folder->count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
    }
    if (role == Qt::ToolTipRole) return folder->fullPath;
  } else if (auto* file = std::get_if<ChangeFileRow>(row)) {
    if (role == Qt::DisplayRole) return file->change.path;
    if (role == Qt::AccessibleTextRole) return accessibleLabel(file->change, pending_.contains(file->change.id()));
    if (role == Qt::AccessibleDescriptionRole) return QStringLiteral("Review changes");
    if (role == Qt::ToolTipRole) return file->change.displayPath();
  }
  return {};
}

ChangeRowDelegate::ChangeRowDelegate(ActionsOf actions, QObject* parent)
    : QStyledItemDelegate(parent), actions_(std::move(actions)) {}

double ChangeRowDelegate::rowHeight(double textScale) { return std::max(1.2 * 13 * textScale + 12, 28.0); }

double ChangeRowDelegate::renamedRowHeight(double textScale) {
  return std::max(rowHeight(textScale), 1.2 * 13 * textScale + 1.2 * 11 * textScale + 8);
}

QSize ChangeRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = static_cast<const ChangeListModel*>(index.model());
  const ChangeRow* row = model->rowAt(index.row());
  double height = rowHeight(textScale_);
  if (!row) {
    height = 96;
  } else if (auto* scope = std::get_if<ChangeScopeRow>(row)) {
    height = scope->scope == ChangeScope::commit ? 0 : kScopeRowHeight;
  } else if (auto* file = std::get_if<ChangeFileRow>(row); file && file->change.oldPath &&
                                                             file->change.status.startsWith(QLatin1Char('R'))) {
    height = renamedRowHeight(textScale_);
  }
  return {option.rect.width(), int(std::ceil(height))};
}

QList<QRectF> ChangeRowDelegate::actionRects(const QRectF& row, qsizetype count) {
  QList<QRectF> rects;
  // The badge takes 16 and the end gap 12; actions stand left of them, 22 wide each.
  double right = row.right() - 12 - 16 - 4;
  for (qsizetype i = 0; i < count; ++i) {
    rects.prepend(QRectF(right - 22, row.center().y() - 11, 22, 22));
    right -= 24;
  }
  return rects;
}

namespace {

QColor statusColor(const ThemeData& theme, const GitChange& change) {
  const StatusColors status = StatusColors::ofTheme(theme);
  const QString letter = change.statusLetter();
  if (letter == QStringLiteral("A") || letter == QStringLiteral("?")) return status.success.toQColor();
  if (letter == QStringLiteral("D")) return status.error.toQColor();
  if (letter == QStringLiteral("U")) return status.warning.toQColor();
  if (letter == QStringLiteral("R")) return status.info.toQColor();
  return theme.scheme.primary.toQColor();
}

}  // namespace

void ChangeRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = static_cast<const ChangeListModel*>(index.model());
  const ChangeRow* row = model->rowAt(index.row());
  const QWidget* widget = option.widget;
  ThemeRef theme = themeOf(widget);
  const AppThemeTokens tokens(*theme);
  const QColor text = theme->scheme.onSurface.toQColor();
  const QColor secondary = tokens.secondaryTextColor().toQColor();
  const QRectF rect = option.rect;
  const bool hovered = option.state & QStyle::State_MouseOver;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  QFont font = widget ? widget->font() : QFont();
  if (!row) {
    font.setPixelSize(int(std::round(13 * textScale_)));
    painter->setFont(font);
    painter->setPen(secondary);
    painter->drawText(rect.adjusted(16, 0, -16, 0), Qt::AlignCenter | Qt::TextWordWrap,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
    return;
  }
  auto guides = [&](int depth) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(tokens.subtleBorderColor().toQColor());
    for (int i = 0; i < depth; ++i) painter->drawRect(QRectF(rect.left() + 3 + 16 * i + 15.5, rect.top(), 1, rect.height()));
  };
  QList<HoverAction> actions;
  if (hovered && actions_) actions = actions_(*row);
  const QList<QRectF> actionAt = actionRects(rect, actions.size());
  const double textRight = actionAt.isEmpty() ? rect.right() - 12 - 16 - 8 : actionAt.first().left() - 4;
  if (auto* scope = std::get_if<ChangeScopeRow>(row)) {
    if (scope->scope != ChangeScope::commit) {
      font.setPixelSize(int(std::round(12 * textScale_)));
      font.setWeight(QFont::DemiBold);
      painter->setFont(font);
      painter->setPen(secondary);
      painter->drawText(QRectF(rect.left() + 12, rect.top() + 8, textRight - rect.left() - 12, rect.height() - 8),
                        Qt::AlignVCenter | Qt::AlignLeft,
                        scopeLabel(scope->scope) + QStringLiteral(" · ") + QString::number(scope->count));
    }
  } else if (auto* folder = std::get_if<ChangeFolderRow>(row)) {
    if (hovered) painter->fillRect(rect, tokens.rowHoverColor().toQColor());
    guides(folder->depth);
    double x = rect.left() + 3 + 16 * folder->depth;
    painter->setPen(secondary);
    font.setPixelSize(int(std::round(13 * textScale_)));
    painter->setFont(font);
    const bool open = index.row() + 1 < model->rows().size() &&
                      !std::holds_alternative<ChangeScopeRow>(model->rows()[index.row() + 1]) &&
                      [&] {
                        const ChangeRow& next = model->rows()[index.row() + 1];
                        if (auto* f = std::get_if<ChangeFolderRow>(&next)) return f->depth > folder->depth;
                        return std::get<ChangeFileRow>(next).depth > folder->depth;
                      }();
    painter->drawText(QRectF(x, rect.top(), 16, rect.height()), Qt::AlignCenter,
                      open ? QStringLiteral("▾") : QStringLiteral("▸"));
    x += 16;
    const SyntaxColors syntax = theme->syntax.value_or(SyntaxColors{});
    painter->setPen(theme->syntax ? syntax.keyword.toQColor() : theme->scheme.primary.toQColor());
    painter->drawText(QRectF(x, rect.top(), 16, rect.height()), Qt::AlignCenter, QStringLiteral("■"));
    x += 16 + 8;
    painter->setPen(text);
    const QString count = QString::number(folder->count);
    const double countWidth = QFontMetricsF(font).horizontalAdvance(count) + 8;
    const QString name = QFontMetricsF(font).elidedText(folder->name, Qt::ElideMiddle, textRight - countWidth - x);
    painter->drawText(QRectF(x, rect.top(), textRight - countWidth - x, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
    painter->setPen(secondary);
    painter->drawText(QRectF(rect.right() - 28 - countWidth, rect.top(), countWidth, rect.height()), Qt::AlignCenter, count);
  } else if (auto* file = std::get_if<ChangeFileRow>(row)) {
    const GitChange& change = file->change;
    const bool selected = model->selectedId() == change.id();
    const bool pending = model->isPending(change.id());
    if (selected) {
      painter->fillRect(rect, tokens.selectedRowColor().toQColor());
      painter->fillRect(QRectF(rect.left(), rect.top(), 3, rect.height()), theme->scheme.primary.toQColor());
    } else if (hovered) {
      painter->fillRect(rect, tokens.rowHoverColor().toQColor());
    }
    guides(file->depth);
    double x = rect.left() + 3 + 16 * file->depth + 16 + 8;
    const bool renamed = change.oldPath && change.status.startsWith(QLatin1Char('R'));
    QFont name = font;
    name.setPixelSize(int(std::round(13 * textScale_)));
    QFont small = font;
    small.setPixelSize(int(std::round(11 * textScale_)));
    const double lineHeight = 1.2 * 13 * textScale_;
    const double top = renamed ? rect.top() + 4 : rect.center().y() - lineHeight / 2;
    painter->setFont(name);
    painter->setPen(pending ? secondary : text);
    const QString shown = change.pathLabel(false);
    painter->drawText(QRectF(x, top, textRight - x, lineHeight), Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetricsF(name).elidedText(shown, Qt::ElideLeft, textRight - x));
    if (renamed) {
      painter->setFont(small);
      painter->setPen(secondary);
      const QString from = QStringLiteral("from ") + *change.oldPath;
      painter->drawText(QRectF(x, top + lineHeight, textRight - x, 1.2 * 11 * textScale_), Qt::AlignVCenter | Qt::AlignLeft,
                        QFontMetricsF(small).elidedText(from, Qt::ElideLeft, textRight - x));
    }
    // File-type mark and the status badge.
    painter->setFont(name);
    painter->setPen(secondary);
    painter->drawText(QRectF(rect.left() + 3 + 16 * file->depth, rect.top(), 16, rect.height()), Qt::AlignCenter,
                      QStringLiteral("•"));
    QColor badge = statusColor(*theme, change);
    if (pending) badge.setAlphaF(0.5);
    QFont bold = small;
    bold.setWeight(QFont::Bold);
    painter->setFont(bold);
    painter->setPen(badge);
    painter->drawText(QRectF(rect.right() - 12 - 16, rect.top(), 16, rect.height()), Qt::AlignCenter,
                      change.statusLetter());
  }
  for (qsizetype i = 0; i < actions.size(); ++i) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(tokens.controlColor().toQColor());
    painter->drawRoundedRect(actionAt[i], 4, 4);
    paintGlyph(*painter, actionAt[i], actions[i].glyph, text, 14);
  }
  painter->restore();
}

bool ChangeRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
  if (event->type() != QEvent::MouseButtonRelease || !actions_) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  const ChangeRow* row = static_cast<ChangeListModel*>(model)->rowAt(index.row());
  if (!row || mouse->button() != Qt::LeftButton) return false;
  const QList<HoverAction> actions = actions_(*row);
  const QList<QRectF> rects = actionRects(option.rect, actions.size());
  for (qsizetype i = 0; i < actions.size(); ++i) {
    if (rects[i].contains(mouse->position())) {
      actions[i].run();
      return true;
    }
  }
  return false;
}

ChangeListView::ChangeListView(QWidget* parent) : QListView(parent) {
  setMouseTracking(true);
  setUniformItemSizes(false);
  setSelectionMode(QAbstractItemView::NoSelection);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setObjectName(QStringLiteral("file-list"));
  setAccessibleName(QStringLiteral("Changed files"));
  viewport()->setAttribute(Qt::WA_Hover);
  connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
    const auto* list = static_cast<const ChangeListModel*>(model());
    if (const ChangeRow* row = list->rowAt(index.row()); row && onActivated) onActivated(*row);
  });
}

void ChangeListView::contextMenuEvent(QContextMenuEvent* event) {
  const QModelIndex index = indexAt(event->pos());
  const auto* list = static_cast<const ChangeListModel*>(model());
  const ChangeRow* row = index.isValid() ? list->rowAt(index.row()) : nullptr;
  if (row && onContextMenu) onContextMenu(*row, event->globalPos());
}

void ChangeListView::leaveEvent(QEvent* event) {
  QListView::leaveEvent(event);
  viewport()->update();
}

}  // namespace vexa
