#include "vexa/app/workspace/default_branch_keeper.h"

#include "vexa/app/workspace/git_workspace.h"
#include "vexa/core/git/git_service.h"

namespace vexa {

DefaultBranchKeeper::DefaultBranchKeeper(GitWorkspace& workspace, Clock& clock) : workspace_(workspace), clock_(clock) {}

DefaultBranchKeeper::~DefaultBranchKeeper() {
  *alive_ = false;
  timer_.reset();
}

void DefaultBranchKeeper::start() {
  if (timer_ || disposed_) return;
  timer_ = clock_.makeTimer(true, [this] { run(); });
  timer_->start(interval);
}

bool DefaultBranchKeeper::on(const QString& projectId) const {
  return workspace_.allowances().allowed(feature, std::nullopt, projectId).value_or(false);
}

QCoro::Task<void> DefaultBranchKeeper::answer(ProjectProfile project, bool allowed) {
  Allowance allowance;
  allowance.feature = feature;
  allowance.title = QStringLiteral("Keep the default branch current");
  allowance.scope = AllowanceScope::project;
  allowance.target = project.id;
  allowance.allowed = allowed;
  allowance.at = clock_.now();
  const std::shared_ptr<bool> alive = alive_;
  co_await workspace_.answerAllowance(allowance);
  if (allowed && *alive) {
    OneShot<> running = run();
    co_await running;
  }
}

OneShot<> DefaultBranchKeeper::run() {
  if (running_) return *running_;
  OneShot<> done;
  running_ = done;
  runAll(done);
  return done;
}

QString DefaultBranchKeeper::workspaceOf(const QString& projectId) const {
  for (const WorkspaceProfile& profile : workspace_.settings().workspaces) {
    for (const WorkspaceProject& member : profile.projects) {
      if (member.projectId == projectId) return profile.id;
    }
  }
  return workspace_.fallbackWorkspaceId();
}

QCoro::Task<void> DefaultBranchKeeper::runAll(OneShot<> done) {
  const std::shared_ptr<bool> alive = alive_;
  const QList<ProjectProfile> projects = workspace_.settings().projects;
  for (const ProjectProfile& project : projects) {
    if (!*alive || disposed_) break;
    if (!on(project.id)) continue;
    std::optional<GitTransport> transport;
    try {
      transport = co_await workspace_.transportFor(workspaceOf(project.id), project.path);
    } catch (const std::exception&) {
      // Installed credentials, then.
    }
    const DefaultBranchRefresh result = co_await workspace_.git().keepDefaultBranchCurrent(project.path, transport);
    if (!*alive || disposed_) break;
    results_.insert(project.id, result);
    emit changed();
  }
  if (*alive) running_.reset();
  done.complete();
}

void DefaultBranchKeeper::dispose() {
  disposed_ = true;
  timer_.reset();
}

}  // namespace vexa
