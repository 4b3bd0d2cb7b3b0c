#pragma once

#include <QString>
#include <QWidget>
#include <exception>
#include <functional>

class QToolButton;

namespace vexa {

class NoticeText;

// The error bar on the top edge of a panel: the first line of the failure's sentence (the whole
// sentence as its tooltip), a copy button and a dismiss button.
class ErrorEdge : public QWidget {
  Q_OBJECT

 public:
  explicit ErrorEdge(QWidget* parent = nullptr);

  // The sentence shown for a failure: trimmed, without a leading "Exception: ".
  static QString describe(const std::exception_ptr& error);
  static QString describe(const QString& text);

  void setError(const std::exception_ptr& error);
  // Shows the described text.
  void setMessage(const QString& message);
  // The whole described text.
  QString message() const { return message_; }
  // The shown line.
  QString shownLine() const;

  // Dismissing emits dismissed() and calls the action; without one (none given yet, or an empty
  // function) the button is disabled.
  void setOnDismiss(std::function<void()> onDismiss);

  QToolButton* copyButton() const { return copy_; }
  QToolButton* dismissButton() const { return dismiss_; }

 Q_SIGNALS:
  void dismissed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QString message_;
  NoticeText* label_;
  QWidget* icon_;
  QToolButton* copy_;
  QToolButton* dismiss_;
  std::function<void()> onDismiss_;
};

}  // namespace vexa
