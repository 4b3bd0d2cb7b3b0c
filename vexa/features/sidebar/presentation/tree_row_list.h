#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QFontMetricsF>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>
#include <optional>

#include "vexa/features/sidebar/presentation/tree_row.h"
#include "vexa_ui/src/theme/theme_data.h"
#include "vexa_chat/src/base/one_shot.h"

namespace vexa {

// The sidebar's rows as items. Accessibility and tooltips come from the roles.
class TreeRowModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    KeyRole = Qt::UserRole + 1,
    DepthRole,
    SelectedRole,
    CurrentRole,
    ExpandedRole,  // absent when the row does not fold
    ButtonRole,    // the row reacts to a tap
    HasActionsRole,
  };

  using QAbstractListModel::QAbstractListModel;

  // Replaces the rows. Rows that look the same keep their items (only their handlers are
  // taken over); answers whether anything shown changed.
  bool setRows(QList<TreeRow> rows);
  const QList<TreeRow>& rows() const { return rows_; }
  const TreeRow* rowAt(int item) const;
  int indexOfKey(const QString& key) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<TreeRow> rows_;
};

// Paints every row kind: the selection bar, guides, icon, label with chevron, subtitle,
// trailing status, size and the actions button.
class TreeRowDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  static constexpr double kBarWidth = 3;
  static constexpr double kActionsWidth = 28;
  static constexpr double kRowHeight = 28;
  static constexpr double kTwoLineHeight = 42;

  static double heightOf(const TreeRow& row);
  // The actions button of a row drawn in the rectangle (at its trailing end).
  static QRectF actionsRect(const QRectF& row, Qt::LayoutDirection direction);
  // The quick button, just before the actions button.
  static QRectF quickRect(const QRectF& row, Qt::LayoutDirection direction);
  // The x positions of a row's guide lines in the view's coordinates.
  static QList<double> guideXs(const TreeRow& row, const QRectF& rect, Qt::LayoutDirection direction);

  // Whether the actions button shows regardless of hover and focus.
  void setRevealed(std::function<bool(const QModelIndex&)> revealed) { revealed_ = std::move(revealed); }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The buttons' own tooltips: "Actions for <label>" and the quick button's.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 // The colours rows use, worked out once per theme: a theme's surfaces can take long to derive.
  struct Palette {
    QColor text, muted, accent, selected, hover, guide, control;
    QColor needsYou, errors, working, ready;
  };
  const Palette& paletteFor(const QWidget* widget) const;

 private:
  // Fonts and their metrics, made once per base font: making them per row costs more than the text.
  struct Fonts {
    QFont base, label, labelBold, small, title, titleBold, badge, more, heading;
    QFontMetricsF labelMetrics{label}, labelBoldMetrics{labelBold}, smallMetrics{small}, titleMetrics{title},
        titleBoldMetrics{titleBold};
  };
  const Fonts& fontsFor(const QFont& base) const;

  mutable std::unique_ptr<Fonts> fonts_;
  std::function<bool(const QModelIndex&)> revealed_;
  mutable ThemeRef theme_;
  mutable Palette palette_;
};

// One list of sidebar rows: a tap runs the row's onTap, the actions button, a right-click, the
// Menu key and Shift+F10 open its menu, Alt+Up/Down nudge it.
class TreeRowList : public QListView {
  Q_OBJECT

 public:
  // Shows the entries at a point of the window; completes with the chosen id.
  using MenuOpener =
      std::function<OneShot<std::optional<QString>>(QWidget* context, std::vector<AppMenuEntry<QString>> entries,
                                                    QPoint windowPosition)>;

  explicit TreeRowList(QWidget* parent = nullptr);

  TreeRowModel* rowModel() const { return model_; }
  bool setRows(QList<TreeRow> rows) { return model_->setRows(std::move(rows)); }
  void setMenuOpener(MenuOpener opener) { opener_ = std::move(opener); }
  // Opens the menu of the row with the key at a point of the viewport; false when it has none.
  bool openMenu(const QString& key, QPoint viewportPoint);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  TreeRowModel* model_;
  TreeRowDelegate* delegate_;
  MenuOpener opener_;
  QPersistentModelIndex pressed_;
};

}  // namespace vexa
