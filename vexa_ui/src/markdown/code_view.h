#pragma once

#include <QAbstractScrollArea>
#include <QRawFont>
#include <optional>

#include "vexa_ui/src/markdown/markdown_files.h"

namespace vexa {

// Highlighted source with line numbers, painted directly: rows are uniform, so only the visible
// ones are laid out, however long the file. The gutter stays out of the selection, a selection runs
// across rows, and copying joins the pieces of a cut line without a line break.
class CodeView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit CodeView(QWidget* parent = nullptr);

  void setRows(CodeRows rows);
  const CodeRows& rows() const { return rows_; }
  // Marks a line's rows and brings it 30% down the view.
  void showLine(int line);
  std::optional<int> targetLine() const { return target_; }

  QString selectedText() const;
  void selectAll();
  void copy() const;

  int rowHeight() const { return rowHeight_; }
  int gutterWidth() const { return gutter_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Place {
    int row = 0;
    int column = 0;
    auto operator<=>(const Place&) const = default;
  };
  Place placeAt(QPoint point) const;
  void measure();
  void updateScrollBars();

  CodeRows rows_;
  std::optional<int> target_;
  Place anchor_;
  Place cursor_;
  int rowHeight_ = 18;
  double charWidth_ = 7;
  // The font's glyphs, for rows of plain Latin-1 text: drawn as glyph runs without shaping.
  QRawFont raw_;
  QRawFont rawItalic_;
  int gutter_ = 0;
  int longest_ = 0;
};

}  // namespace vexa
