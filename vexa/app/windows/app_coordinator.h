#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "vexa/app/restoration/saved_window.h"
#include "vexa/app/windows/agent_work.h"
#include "vexa/app/windows/native_window_port.h"
#include "vexa/app/windows/quit_questions.h"
#include "vexa/app/windows/window_context.h"
#include "vexa/app/windows/window_session.h"
#include "vexa_chat/src/base/one_shot.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class AgentTerminals;
class Clock;
class ClockTimer;
class CoordinatorWorkspace;
class WindowArchive;

// Owns every open application window for the run: what each shows, its trails, reconciling
// them with the workspaces that still exist, saving them into the window archive, restoring
// saved ones, and closing and quitting. Everything runs on the UI thread; changed() fires on
// every notification.
class AppCoordinator : public QObject {
  Q_OBJECT

 public:
  struct Collaborators {
    // Completes after the toolkit's next frame.
    std::function<QCoro::Task<void>()> endOfFrame;
    std::function<AgentWork()> measureWork;
    AgentWorkChanges* workChanges = nullptr;
    WindowArchive* archive = nullptr;
    std::function<bool()> shellsPresent;
    // Closes the service container and exits the application.
    std::function<QCoro::Task<void>()> exit;
    std::function<QCoro::Task<void>()> refreshShells;
    CoordinatorWorkspace* workspace = nullptr;
    AgentTerminals* terminals = nullptr;
    std::function<WindowBlocPtr(const WindowContext&, WindowBlocOptions)> makePage;
    // Completes when the agent activity store has finished opening.
    OneShot<> windowsReady;
    NativeWindowMaker makeWindow;
    // Where window positions go; none keeps no positions.
    WindowGeometryStore* geometry = nullptr;
    // Forgets stored window geometry except that of the given window ids.
    std::function<void(QStringList)> forgetGeometry;
    Clock* clock = nullptr;
    // A plain yes-or-no question to the user; answers whether they agreed.
    std::function<QCoro::Task<bool>(QString)> confirm;
  };

  explicit AppCoordinator(Collaborators collaborators, QObject* parent = nullptr);
  ~AppCoordinator() override;

  const QList<WindowSession*>& windows() const { return windows_; }
  CoordinatorWorkspace& workspace() const { return *collaborators_.workspace; }
  bool isClosing(WindowSession* window) const { return closing_.contains(window); }
  bool isWaitingToClose(WindowSession* window) const { return waitingToClose_.contains(window); }
  const std::optional<QString>& notice() const { return notice_; }
  bool restoring() const { return restoring_; }
  bool disposed() const { return disposed_; }
  int changeCount() const { return changeCount_; }
  QuitQuestions& quitQuestions() { return quitQuestions_; }
  const std::optional<QuitWait>& quitWait() const { return quitWait_; }
  const std::optional<QString>& quitNotice() const { return quitNotice_; }
  // The archive could not be read: its file is never written this run.
  bool archiveUnreadable() const;

  QCoro::Task<WindowSession*> open(WindowContext context, std::optional<MarkdownWindowRequest> markdown = std::nullopt,
                                   bool separate = false);
  QCoro::Task<WindowSession*> openHome(QString workspaceId);
  QCoro::Task<void> openRepository(WindowSession* window, QString path,
                                   std::function<void()> onOpened = {});
  void navigate(WindowSession* window, const WindowContext& context);
  void back(WindowSession* window) { move(window, -1); }
  void forward(WindowSession* window) { move(window, 1); }
  void switchWorkspace(WindowSession* window, const QString& workspaceId);
  QCoro::Task<WindowSession*> showWorkspace(WindowSession* window, QString workspaceId);
  void activated(WindowSession* window);
  WindowSession* operator[](const WindowContext& context) const;
  QCoro::Task<bool> flush(WindowSession* closing = nullptr);
  void dispose();
  // Disposes, then waits for a save already writing the archive, so the archive can go next.
  QCoro::Task<void> close();

  // Restoration.
  QCoro::Task<WindowSession*> reopen(QString id);
  QCoro::Task<WindowSession*> restoreLast();
  QCoro::Task<WindowSession*> openStartWindow();
  QCoro::Task<WindowSession*> reopenWithoutWindows();
  QCoro::Task<void> retryRestoration(WindowSession* window);
  QList<SavedWindow> savedWindows() const;
  bool isOpen(const QString& id) const;
  QCoro::Task<void> forget(QStringList ids);
  void forgetMissingGeometry();
  WindowGeometryStore& geometryStore();

  // Closing and quitting.
  OneShot<> closeSession(WindowSession* window);
  std::optional<QStringList> closeWait(WindowSession* window) const;
  void keepOpen(WindowSession* window);
  QCoro::Task<bool> prepareQuit();
  // The host or a termination signal asks the application to quit: it exits when prepareQuit
  // allows it, else once the user has answered.
  QCoro::Task<void> requestQuit();
  // Saves every window for the next run without asking anything (an unreadable archive is never
  // written); answers whether they were saved.
  QCoro::Task<bool> saveForExit();
  // Closes every window, each through its close; the last close exits.
  QCoro::Task<void> quitApp();
  void cancelQuit();
  void quitNow();
  OneShot<> holdUpdate();
  QCoro::Task<bool> quitForUpdate(std::function<QCoro::Task<void>()> install);

 Q_SIGNALS:
  void changed();

 private:
  // Where quitting stands with the user: a question is open, or they agreed and the next close or
  // quit goes without asking (taken by the close or quit that uses it).
  enum class QuitConsent { none, asking, confirmed };

  bool asking() const { return consent_ == QuitConsent::asking; }
  bool quitConfirmed() const { return consent_ == QuitConsent::confirmed; }
  void beginAsking() { consent_ = QuitConsent::asking; }
  // The question ended; an agreement given meanwhile stays.
  void endAsking() {
    if (consent_ == QuitConsent::asking) consent_ = QuitConsent::none;
  }
  void confirmQuit() { consent_ = QuitConsent::confirmed; }
  // Answers whether the user had agreed, and uses the agreement up.
  bool takeConsent() {
    if (consent_ != QuitConsent::confirmed) return false;
    consent_ = QuitConsent::none;
    return true;
  }

  void notify();
  void markChanged();
  void operationChanged();
  void reconcile();
  void move(WindowSession* window, int by);
  void openStart(WindowSession* window);
  bool isLive(WindowSession* window) const;
  WindowBloc& pageFor(WindowSession* window, const WindowContext& context,
                      std::optional<SavedPage> saved = std::nullopt);
  WindowBlocPtr makePage(const WindowContext& context, std::optional<SavedPage> saved);
  QString projectRoot(const QString& path) const;
  void later(std::function<void()> step);
  QCoro::Task<void> passWindowsReady();
  QCoro::Task<std::optional<QString>> restoreIssue(SavedPage page);
  QCoro::Task<WindowSession*> reopenNow(QString id);
  QCoro::Task<void> closeNow(WindowSession* window, OneShot<> done);
  QCoro::Task<void> close(WindowSession* window);
  QCoro::Task<bool> saveForClose(WindowSession* closingWindow);
  bool waitToClose(WindowSession* window);
  QStringList operationTitles(WindowSession* window) const;
  QList<BusyOperation> operations() const;
  AgentWork work() const;
  bool askBeforeEnding(const std::function<QCoro::Task<void>()>& retry);
  QCoro::Task<void> askQuestion(AgentWork work, std::function<QCoro::Task<void>()> retry);
  bool operationBlocksClose();
  void watch();
  QCoro::Task<void> checkWait();
  void waitForShells();
  void setWait(std::optional<QuitWait> wait);
  void release();
  void saveEnded();
  QCoro::Task<void> reReadShells();

  Collaborators collaborators_;
  QList<WindowSession*> windows_;
  std::vector<std::unique_ptr<WindowSession>> owned_;
  QHash<WindowSession*, OneShot<>> closing_;
  // Windows being restored by id, so a second reopen joins the first.
  QHash<QString, OneShot<WindowSession*>> reopening_;
  QSet<WindowSession*> waitingToClose_;
  int changeCount_ = 0;
  std::unique_ptr<ClockTimer> saveTimer_;
  int savesInFlight_ = 0;
  std::optional<OneShot<>> savesDone_;
  bool restoring_ = false;
  bool disposed_ = false;
  std::optional<QString> notice_;
  bool windowsReady_ = false;
  QuitQuestions quitQuestions_;
  std::optional<QuitWait> quitWait_;
  std::optional<QString> quitNotice_;
  std::function<QCoro::Task<void>()> pendingQuit_;
  std::optional<OneShot<>> updateHold_;
  QuitConsent consent_ = QuitConsent::none;
  bool watching_ = false;
  bool checking_ = false;
  std::unique_ptr<ClockTimer> shellTimer_;
  QMetaObject::Connection workspaceConnection_;
  QMetaObject::Connection workConnection_;
};

}  // namespace vexa
