#pragma once

#include <QColor>
#include <QFont>
#include <QTextEdit>
#include <vector>

namespace vexa {

// A band of colour behind a range of the paragraph's plain text.
struct DiffTint {
  int start = 0;
  int end = 0;
  QColor color;
  bool operator==(const DiffTint&) const = default;
};

// A whole diff text as one selectable paragraph: coloured code, changed words, trailing white
// space, and added and removed lines tinted across the full width.
class DiffParagraph : public QTextEdit {
  Q_OBJECT

 public:
  DiffParagraph(QString text, QString path, QWidget* parent = nullptr);
  DiffParagraph(QString text, QString path, const QFont& style, QWidget* parent = nullptr);

  const std::vector<DiffTint>& tints() const { return tints_; }
  // The bands as laid out: top, bottom and colour.
  struct Band {
    double top;
    double bottom;
    QColor color;
  };
  std::vector<Band> bands() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  void fitHeight();

  QString text_;
  QString path_;
  std::vector<DiffTint> tints_;
};

}  // namespace vexa
