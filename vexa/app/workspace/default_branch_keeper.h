#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "vexa/core/git/default_branch.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/one_shot.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class GitWorkspace;
struct ProjectProfile;

// Every 15 minutes fast-forwards the default branch of the projects whose user allowed it, where
// that is safe (the git service decides and never merges). One run at a time; projects in turn.
class DefaultBranchKeeper : public QObject {
  Q_OBJECT

 public:
  static inline const QString feature = QStringLiteral("keepDefaultBranchCurrent");
  static constexpr Millis interval = std::chrono::seconds(900);

  explicit DefaultBranchKeeper(GitWorkspace& workspace, Clock& clock = systemClock());
  ~DefaultBranchKeeper() override;

  // Arms the periodic run; the first comes one interval later.
  void start();
  // Whether the user allowed it for the project; no answer is no.
  bool on(const QString& projectId) const;
  // Stores the answer as the project's allowance; a yes runs at once.
  QCoro::Task<void> answer(ProjectProfile project, bool allowed);
  // The run in progress, else a new one.
  OneShot<> run();
  void dispose();
  const QMap<QString, DefaultBranchRefresh>& results() const { return results_; }

 signals:
  void changed();

 private:
  QCoro::Task<void> runAll(OneShot<> done);
  QString workspaceOf(const QString& projectId) const;

  GitWorkspace& workspace_;
  Clock& clock_;
  std::unique_ptr<ClockTimer> timer_;
  std::optional<OneShot<>> running_;
  bool disposed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  QMap<QString, DefaultBranchRefresh> results_;
};

}  // namespace vexa
