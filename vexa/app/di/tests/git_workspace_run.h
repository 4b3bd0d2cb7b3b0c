#pragma once

#include <QString>
#include <memory>

#include "testing/test_support.h"

namespace vexa {
class CoordinatorWorkspace;
class GitService;
class GitWorkspaceModel;
}  // namespace vexa

namespace vexa::testing {

class TestWorkspace;

// A real, loaded GitWorkspace over a temporary home and settings file with a fixed store key, reached
// through the container's model.
class GitWorkspaceRun {
 public:
  GitWorkspaceRun();
  ~GitWorkspaceRun();

  // A fresh workspace over the same settings file; the previous one is shut down first.
  void start();
  // Shuts the workspace down unless that was done, then destroys it with its repository models.
  void end();
  // The preferences writes so far, and the next writes that are to fail.
  int writes() const;
  void failNextWrites(int count);

  GitWorkspaceModel& model() const { return *model_; }
  CoordinatorWorkspace& coordinator() const;
  GitService& git() const { return *git_; }

  TemporarySettings folders;

 private:
  std::unique_ptr<GitService> git_;
  std::shared_ptr<GitWorkspaceModel> model_;
  TestWorkspace* workspace_ = nullptr;
};

}  // namespace vexa::testing
