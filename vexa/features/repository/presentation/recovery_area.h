#pragma once

#include <QWidget>

#include "vexa/app/windows/repository_actions.h"

class QLabel;
class QPlainTextEdit;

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

 private:
  WindowBloc* bloc_;
  RepositoryActions actions_;
  QLabel* notice_ = nullptr;
  QPlainTextEdit* draft_ = nullptr;
};

}  // namespace vexa
