#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "vexa/app/restoration/saved_window.h"
#include "vexa/app/windows/agent_work.h"
#include "vexa/core/git/git_records.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class GitWorkspace;
class QuitQuestions;
class TrailHolder;

// The window-level actions and values a window's content hands its repository window, taken when
// the content is built. An action that cannot run now is an empty function.
struct RepositoryActions {
  // What the workspace model has to tell the user; none when it has nothing.
  std::optional<QString> notice;

  std::function<QCoro::Task<void>(QString path)> openRepositoryHere;
  std::function<QCoro::Task<void>(QString path)> openRepositoryInNewWindow;
  // Empty at the ends of the trail.
  std::function<void()> back;
  std::function<void()> forward;
  std::function<QCoro::Task<void>(QString workspaceId)> switchWorkspace;

  // Newest first, as the saved windows dialog lists them.
  QList<SavedWindow> savedWindows;
  // The name of a workspace; none when it was removed.
  std::function<std::optional<QString>(const QString& workspaceId)> workspaceName;
  std::function<QCoro::Task<void>(QString id)> reopen;
  std::function<bool(const QString& id)> isOpen;
  std::function<QCoro::Task<void>(QStringList ids)> forget;

  // The live workspace the page reads its repository from; none where a test stands in for it.
  GitWorkspace* workspace = nullptr;

  // Why windows and drafts could not be saved; none while saving works.
  std::optional<QString> saveProblem;
  std::function<QCoro::Task<bool>()> retrySaving;
  std::function<void()> copyDrafts;
  std::function<QCoro::Task<void>()> retryRestoration;
  std::function<void()> home;
  // An already open window on the change is activated instead.
  std::function<QCoro::Task<void>(GitChange change)> openChange;
  std::function<void()> closeWindow;
  // Answers the chosen folder, none when the user cancels. Empty: no folder picker here.
  std::function<QCoro::Task<std::optional<QString>>()> pickRepositoryFolder;

  // The current workspace trail's panel preferences.
  TrailHolder* sidebar = nullptr;
  TrailHolder* sessions = nullptr;
  TrailHolder* chats = nullptr;
  TrailHolder* activity = nullptr;
  // Keeps the sessions panel's state per workspace while the window switches between them.
  QString sessionsPanelKey;

  QuitQuestions* quitQuestions = nullptr;
  std::optional<QuitWait> quitWait;
  std::function<void()> quitNow;
  std::function<void()> cancelQuit;
  std::optional<QString> quitNotice;
  // What the closing window still waits for; none while it is not waiting.
  std::optional<QStringList> closeWait;
  std::function<void()> keepOpen;
};

}  // namespace vexa
