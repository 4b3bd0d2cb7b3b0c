#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QPushButton;

namespace vexa {

class AppSelectField;

// The parent branch to stack a branch on. The check answers a problem sentence, or none when the
// link may be made; while it runs the form is busy and cannot be changed or submitted again.
class StackOnDialog : public QDialog {
  Q_OBJECT

 public:
  using Check = std::function<QCoro::Task<std::optional<QString>>(QString parentRef)>;
  // (label, full ref), in the order shown.
  using Parents = QList<std::pair<QString, QString>>;

  StackOnDialog(Check check, const QString& branch, std::optional<QString> current, Parents parents,
                QWidget* parent = nullptr);

  const std::optional<QString>& chosen() const { return parent_; }
  const std::optional<QString>& error() const { return error_; }
  bool busy() const { return busy_; }
  void choose(int index);
  QCoro::Task<void> submit();

 private:
  void render();

  Check check_;
  std::optional<QString> current_;
  Parents parents_;
  std::optional<QString> parent_;
  std::optional<QString> error_;
  bool busy_ = false;
  AppSelectField* select_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QPushButton* stack_ = nullptr;
};

// Completes with the chosen parent's full ref, or none when cancelled.
QCoro::Task<std::optional<QString>> showStackOnDialog(QWidget* context, StackOnDialog::Check check, QString branch,
                                                      std::optional<QString> current, StackOnDialog::Parents parents);

}  // namespace vexa
