#pragma once

#include <QLabel>

namespace vexa {

// Text the user can select and copy (with the standard context menu) but that Tab passes over.
// With one line allowed, it ends in an ellipsis where it does not fit.
class NoticeText : public QLabel {
  Q_OBJECT

 public:
  explicit NoticeText(const QString& text = {}, QWidget* parent = nullptr);

  void setNotice(const QString& text);
  QString notice() const { return full_; }
  void setMaxLines(int lines);

  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void relayout();

  QString full_;
  int maxLines_ = 0;
};

}  // namespace vexa
