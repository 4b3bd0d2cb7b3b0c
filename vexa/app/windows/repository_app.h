#pragma once

#include <QLabel>
#include <QWidget>
#include <optional>

#include "vexa/app/windows/window_context.h"

namespace vexa {

// A window's content until the repository window exists: the window's theme, what the window
// shows and the window's notice.
class RepositoryApp : public QWidget {
 public:
  RepositoryApp(const WindowContext& context, bool dark, std::optional<QString> notice, QWidget* parent = nullptr);

  QString shownName() const { return name_->text(); }
  QString shownNotice() const { return notice_->isHidden() ? QString() : notice_->text(); }
  void setNotice(std::optional<QString> notice);

 private:
  QLabel* name_;
  QLabel* notice_;
};

}  // namespace vexa
