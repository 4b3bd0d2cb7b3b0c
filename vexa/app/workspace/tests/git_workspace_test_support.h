#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "testing/test_support.h"
#include "vexa/app/workspace/git_workspace.h"
#include "vexa/app/workspace/workspace_git.h"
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
    ASSERT_TRUE(dir.isValid());
    root = QDir(dir.path()).canonicalPath();
    savedHome = qgetenv("HOME");
    savedSettings = qgetenv("VEXA_SETTINGS");
    qputenv("HOME", root.toUtf8());
    settings = root + QStringLiteral("/config/vexa/settings.secure");
    qputenv("VEXA_SETTINGS", settings.toUtf8());
    git = workspace_git::makeService();
  }
  void TearDown() override {
    workspaces.clear();
    qputenv("HOME", savedHome);
    if (savedSettings.isNull()) {
      qunsetenv("VEXA_SETTINGS");
    } else {
      qputenv("VEXA_SETTINGS", savedSettings);
    }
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
  QString repository(const QString& name) {
    const QString folder = root + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    makeGitRepository(folder);
    return folder;
  }

  QTemporaryDir dir;
  QString root;
  QString settings;
  QByteArray savedHome;
  QByteArray savedSettings;
  std::shared_ptr<StoreKey> key = StoreKey::fixed(QByteArray(32, 'k'));
  std::shared_ptr<GitService> git;
  std::vector<std::unique_ptr<TestWorkspace>> workspaces;
};

}  // namespace vexa::testing
