#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace vexa {

// The error bar on the top edge of a panel: the failure's sentence and a dismiss button.
class ErrorEdge : public QWidget {
  Q_OBJECT

 public:
  explicit ErrorEdge(QWidget* parent = nullptr);

  void setMessage(const QString& message);
  QString message() const;
  QToolButton* dismissButton() const { return dismiss_; }

 Q_SIGNALS:
  void dismissed();

 private:
  QLabel* label_;
  QToolButton* dismiss_;
};

}  // namespace vexa
