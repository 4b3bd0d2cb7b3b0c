#pragma once

#include <QString>

#include "vexa/core/git/git_failure.h"

namespace vexa {

// An existing folder that lies outside every repository.
class NotGitRepository : public GitFailure {
 public:
  explicit NotGitRepository(QString path)
      : GitFailure(path + QStringLiteral(" is not a Git repository.")), path_(std::move(path)) {}
  const QString& path() const { return path_; }
  QString kind() const override { return QStringLiteral("NotGitRepository"); }

 private:
  QString path_;
};

}  // namespace vexa
