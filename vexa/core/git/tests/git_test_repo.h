#pragma once

#include <QDir>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/core/git/git_records.h"
#include "vexa/core/git/git_service.h"

namespace vexa::testing {

// A real repository with one commit in a temporary folder, and a service to read it with.
struct GitTestRepo {
  QTemporaryDir dir;
  GitRepository repository;
  GitService service;
  GitTestRepo() {
    makeGitRepository(dir.path());
    const QString path = QDir(dir.path()).canonicalPath();
    repository = {path, path + "/.git", path + "/.git"};
  }
  QString path() const { return repository.path; }
};

}  // namespace vexa::testing
