#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

#include "vexa/features/repository/domain/change_rows.h"

namespace vexa {

// The list's rows as items; rows are built once per change of the list's inputs and kept.
class ChangeListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { RowRole = Qt::UserRole + 1, EmptyRole };

  using QAbstractListModel::QAbstractListModel;

  // Replaces the rows; answers false when they equal the rows shown (nothing is reset then).
  bool setRows(QList<ChangeRow> rows, QString emptyText);
  void setDecorations(std::optional<QString> selectedId, QSet<QString> pending);
  const QList<ChangeRow>& rows() const { return rows_; }
  const std::optional<QString>& selectedId() const { return selectedId_; }
  bool isPending(const QString& id) const { return pending_.contains(id); }
  // The row at an item; none for the empty-state item.
  const ChangeRow* rowAt(int item) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // What a screen reader reads for a file row.
  static QString accessibleLabel(const GitChange& change, bool pending);

 private:
  QList<ChangeRow> rows_;
  QString emptyText_;
  std::optional<QString> selectedId_;
  QSet<QString> pending_;
};

// Paints every row kind and hit-tests the hover actions of the row under the pointer.
class ChangeRowDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  struct HoverAction {
    QString label;
    QChar glyph;
    std::function<void()> run;
  };
  // The hover actions of an item (empty while busy or for rows without any).
  using ActionsOf = std::function<QList<HoverAction>(const ChangeRow& row)>;

  ChangeRowDelegate(ActionsOf actions, QObject* parent = nullptr);

  void setTextScale(double scale) { textScale_ = scale; }
  double textScale() const { return textScale_; }
  // max(1.2 × 13 × scale + 12, 28)
  static double rowHeight(double textScale);
  // A renamed file shows two lines: max(rowHeight, 1.2 × 13s + 1.2 × 11s + 8).
  static double renamedRowHeight(double textScale);
  static constexpr double kScopeRowHeight = 36;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  // The rectangles of the hover actions of a row drawn in the rectangle, right to left before the badge.
  static QList<QRectF> actionRects(const QRectF& row, qsizetype count);

 private:
  ActionsOf actions_;
  double textScale_ = 1.0;
};

// The changed files list: a list view over the model, with the delegate, hover tracking and the
// context menu.
class ChangeListView : public QListView {
  Q_OBJECT

 public:
  explicit ChangeListView(QWidget* parent = nullptr);
  std::function<void(const ChangeRow& row, const QPoint& global)> onContextMenu;
  std::function<void(const ChangeRow& row)> onActivated;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void leaveEvent(QEvent* event) override;
};

}  // namespace vexa
