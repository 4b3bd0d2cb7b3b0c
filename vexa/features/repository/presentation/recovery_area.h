#pragma once

#include <QCoroTask>
#include <QWidget>

#include "vexa/app/windows/repository_actions.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vexa {

class WindowBloc;

// What a window shows when it lost what it showed (its repository cannot be reopened, or its
// workspace or project was removed): the reason, and the saved commit draft, kept editable.
class RecoveryArea : public QWidget {
  Q_OBJECT

 public:
  RecoveryArea(WindowBloc& bloc, RepositoryActions actions, QWidget* parent = nullptr);

  QString notice() const;
  QPlainTextEdit& draft() const { return *draft_; }
  // Asks for the project's new folder, moves the project there and opens it in this window;
  // nothing when the choice is cancelled. A failure is shown in place of the reason.
  QCoro::Task<void> locateMovedFolder(QString projectId);

 private:
  WindowBloc* bloc_;
  RepositoryActions actions_;
  QLabel* notice_ = nullptr;
  QPlainTextEdit* draft_ = nullptr;
  QPushButton* locate_ = nullptr;
};

}  // namespace vexa
