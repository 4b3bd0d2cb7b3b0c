#pragma once

#include <QWidget>
#include <optional>

#include "vexa/app/di/app_services.h"
#include "vexa/app/windows/repository_actions.h"

class QLabel;

namespace vexa {

class TerminalPanelBloc;
class WindowBloc;

// The root view of an application window: the Markdown viewer when the window was opened for a file,
// the repository page when the window shows a repository (each when its maker is installed), else what the window shows (the viewed file's name, or the
// workspace's home) and the window's notices, drawn in the theme of the window it sits in.
class RepositoryApp : public QWidget {
 public:
  RepositoryApp(WindowBloc& bloc, RepositoryActions actions, quint64 viewId, TerminalPanelBloc& terminalPanel,
                std::optional<MarkdownWindowRequest> markdown, QWidget* parent = nullptr);

  WindowBloc& bloc() const { return *bloc_; }
  const RepositoryActions& actions() const { return actions_; }
  quint64 viewId() const { return viewId_; }
  TerminalPanelBloc& terminalPanel() const { return *terminalPanel_; }
  const std::optional<MarkdownWindowRequest>& markdown() const { return markdown_; }

  // The viewer or the repository page, when one was made.
  QWidget* page() const { return page_; }

  QString shownName() const;
  // The notices as shown, one per line; empty when there is none.
  QString shownNotice() const;

 private:
  WindowBloc* bloc_;
  RepositoryActions actions_;
  quint64 viewId_;
  TerminalPanelBloc* terminalPanel_;
  std::optional<MarkdownWindowRequest> markdown_;
  QLabel* name_;
  QLabel* notice_;
  QWidget* page_ = nullptr;
};

}  // namespace vexa
