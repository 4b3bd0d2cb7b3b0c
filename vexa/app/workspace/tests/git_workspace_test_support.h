#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "testing/test_support.h"
#include "vexa/app/workspace/git_workspace.h"
#include "vexa/core/git/git_service.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/storage/secure_file.h"
#include "vexa_chat/src/storage/store_key.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace vexa::testing {

// A workspace whose writes can be counted and made to fail.
class TestWorkspace : public GitWorkspace {
 public:
  using GitWorkspace::GitWorkspace;
  int writes = 0;
  int failNext = 0;  // the next n writes fail
  QCoro::Task<void> writePreferences(Json document) override {
    ++writes;
    if (failNext > 0) {
      --failNext;
      throw FileSystemError(QStringLiteral("No space left on device"), settingsFile());
    }
    co_await GitWorkspace::writePreferences(std::move(document));
  }
};

// A temporary HOME and VEXA_SETTINGS, a fixed store key, and workspaces over a real git service.
class WorkspaceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    folders.emplace();
    root = folders->root;
    settings = folders->settings;
    git = std::make_shared<GitService>();
  }
  void TearDown() override {
    workspaces.clear();
    folders.reset();
  }

  TestWorkspace& make(GitWorkspace::Options options = {}) {
    options.key = key;
    workspaces.push_back(std::make_unique<TestWorkspace>(*git, nullptr, std::move(options)));
    return *workspaces.back();
  }
  TestWorkspace& loaded(GitWorkspace::Options options = {}) {
    TestWorkspace& workspace = make(std::move(options));
    vexa::testing::waitFor(workspace.load());
    return workspace;
  }
  QByteArray fileBytes() const {
    QFile file(settings);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
  }
  void writeDocument(const Json& document) {
    QDir().mkpath(QFileInfo(settings).absolutePath());
    SecureFile file(settings, QStringLiteral("preferences"), false, key);
    vexa::testing::waitFor(file.writeJson(document));
  }
  QString repository(const QString& name) { return folders->repository(name); }

  std::optional<TemporarySettings> folders;
  QString root;
  QString settings;
  std::shared_ptr<StoreKey> key = StoreKey::fixed(QByteArray(32, 'k'));
  std::shared_ptr<GitService> git;
  std::vector<std::unique_ptr<TestWorkspace>> workspaces;
};

}  // namespace vexa::testing
