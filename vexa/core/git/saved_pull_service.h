#pragma once

#include <QCoroTask>

#include "vexa/core/git/git_records.h"

namespace vexa {

class GitService;

// Guards branch switches while a pull waits for the user's review. This one knows of no saved
// pull; the saved-pull service replaces it.
class SavedPullService {
 public:
  virtual ~SavedPullService() = default;
  // Fails with a GitFailure while a saved pull of the repository waits for the user.
  virtual QCoro::Task<void> requireReviewed(GitService& service, GitRepository repository) { co_return; }
};

}  // namespace vexa
