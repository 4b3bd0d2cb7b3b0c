#pragma once

#include <QKeySequence>
#include <QList>
#include <QWidget>
#include <optional>

#include "vexa/app/di/app_services.h"
#include "vexa/app/windows/repository_actions.h"

class QLabel;
class QStackedLayout;

namespace vexa {

class AppToastController;
class TerminalPanelBloc;
class TextSizeScope;
class WindowBloc;

// The root view of an application window: the Markdown viewer when the window was opened for a file,
// the repository page when the window shows a repository (each when its maker is installed), else what the window shows (the viewed file's name, or the
// workspace's home) and the window's notices, drawn in the theme of the window it sits in.
//
// From outside in: the text size scope (the workspace's text scale on the root's font, in pixels),
// the toast layer, and a stack that shows the page or the Markdown viewer. The window's keys are
// shortcuts of the window; each sends a command id to the page's `command` slot.
class RepositoryApp : public QWidget {
 public:
  // The window's key bindings: the keys and the command each sends ("close" closes the window).
  struct Binding {
    QKeySequence keys;
    QString command;
  };
  static QList<Binding> bindings();

  RepositoryApp(WindowBloc& bloc, RepositoryActions actions, quint64 viewId, TerminalPanelBloc& terminalPanel,
                std::optional<MarkdownWindowRequest> markdown, QWidget* parent = nullptr);

  WindowBloc& bloc() const { return *bloc_; }
  const RepositoryActions& actions() const { return actions_; }
  quint64 viewId() const { return viewId_; }
  TerminalPanelBloc& terminalPanel() const { return *terminalPanel_; }
  const std::optional<MarkdownWindowRequest>& markdown() const { return markdown_; }

  // The viewer or the repository page, when one was made.
  QWidget* page() const { return page_; }

  // The stack the page (or the file's name) and the Markdown viewer take turns in.
  QStackedLayout* stack() const { return stack_; }
  TextSizeScope* textSizeScope() const { return scope_; }
  AppToastController* toasts() const { return toasts_; }
  // Runs a binding's command as its keys do.
  void runCommand(const QString& command);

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
  QStackedLayout* stack_ = nullptr;
  TextSizeScope* scope_ = nullptr;
  AppToastController* toasts_ = nullptr;
};

}  // namespace vexa
