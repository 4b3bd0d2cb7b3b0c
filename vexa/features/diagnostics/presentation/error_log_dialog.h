#pragma once

#include <QCoroTask>
#include <QDialog>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vexa {

class AppErrorLog;

// The launch's problems, newest first, following the log while it is open.
class ErrorLogDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ErrorLogDialog(AppErrorLog& log, QWidget* parent = nullptr);
  // The entries' texts, in list order, one blank line apart.
  QString allText() const;

 private:
  void rebuild();
  AppErrorLog& log_;
  QVBoxLayout* entries_ = nullptr;
  QLabel* empty_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* clear_ = nullptr;
};

// Shows the dialog; completes when it closes.
QCoro::Task<void> showErrorLog(QWidget* context, AppErrorLog& log);

}  // namespace vexa
