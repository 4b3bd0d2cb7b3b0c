#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/test_support.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/git/tests/git_remote_fixture.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/file_lock.h"

namespace vexa {
namespace {

using testing::runOrFail;

// A window's dialog, answering from a function and recording what it was shown.
class FakePresenter : public GitPromptPresenter {
 public:
  std::function<std::optional<GitPromptAnswer>(const GitPrompt&)> reply;
  std::vector<GitPrompt> shown;
  QCoro::Task<std::optional<GitPromptAnswer>> present(GitPrompt prompt) override {
    shown.push_back(prompt);
    if (!reply) co_return std::nullopt;
    co_return reply(prompt);
  }
};

// Presents only once the test says so.
class WaitingPresenter : public GitPromptPresenter {
 public:
  OneShot<std::optional<GitPromptAnswer>> answer;
  int asked = 0;
  QCoro::Task<std::optional<GitPromptAnswer>> present(GitPrompt) override {
    ++asked;
    co_return co_await answer;
  }
};

mode_t modeOf(const QString& path) {
  struct stat info {};
  ::lstat(QFile::encodeName(path).constData(), &info);
  return info.st_mode;
}

TEST(GitPromptTest, ParsesEachKindOfQuestion) {
  struct Case {
    QString text;
    GitPromptKind kind;
    std::optional<QString> target;
    std::optional<QString> fingerprint;
  };
  const QString hostKey =
      "The authenticity of host 'git.example.test (192.0.2.1)' can't be established.\n"
      "ED25519 key fingerprint is SHA256:abcDEF123+/x.\n"
      "This key is not known by any other names.\n"
      "Are you sure you want to continue connecting (yes/no/[fingerprint])? ";
  const std::vector<Case> cases = {
      {"Password for 'https://me@git.example.test:':", GitPromptKind::credential,
       QString("https://me@git.example.test:"), std::nullopt},
      {"Username for 'https://git.example.test': ", GitPromptKind::credential, QString("https://git.example.test"),
       std::nullopt},
      {"Username: ", GitPromptKind::other, std::nullopt, std::nullopt},
      {"Password", GitPromptKind::other, std::nullopt, std::nullopt},
      {hostKey, GitPromptKind::hostKey, QString("git.example.test (192.0.2.1)"),
       QString("ED25519 key fingerprint is SHA256:abcDEF123+/x")},
      {"The authenticity of host 'h' can't be established.\nED25519 key fingerprint is SHA256:x.",
       GitPromptKind::other, std::nullopt, std::nullopt},
      {"Enter passphrase for key '/home/me/.ssh/id_ed25519':   ", GitPromptKind::secret,
       QString("/home/me/.ssh/id_ed25519"), std::nullopt},
      {"Enter PIN for token: ", GitPromptKind::secret, QString("token"), std::nullopt},
      {"Something else?", GitPromptKind::other, std::nullopt, std::nullopt},
  };
  const GitPromptOrigin origin{"Fetch", QString("/repo"), QString("origin")};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    const GitPrompt prompt = GitPrompt::parse(c.text, origin);
    EXPECT_EQ(prompt.kind, c.kind) << c.text.toStdString();
    EXPECT_EQ(prompt.target, c.target) << c.text.toStdString();
    EXPECT_EQ(prompt.fingerprint, c.fingerprint) << c.text.toStdString();
    EXPECT_EQ(prompt.text, c.text);  // kept untrimmed
    EXPECT_EQ(prompt.origin, origin);
  }
  EXPECT_TRUE(GitPrompt::parse("  Username for 'https://h':").asksUsername());
  EXPECT_FALSE(GitPrompt::parse("Password for 'https://h':").asksUsername());
  EXPECT_FALSE(GitPrompt::parse("Username").asksUsername());
}

TEST(GitPromptTest, OriginsOfCommands) {
  EXPECT_EQ(GitPromptOrigin::of(QString("/r"), {"-c", "a=b", "fetch", "--stdin"}, std::nullopt),
            (GitPromptOrigin{"Download file versions", QString("/r"), std::nullopt}));
  EXPECT_EQ(GitPromptOrigin::of(QString("/r"), {"fetch", "origin", "refs/pull/1/head"}, std::nullopt),
            (GitPromptOrigin{"Download a pull or merge request", QString("/r"), QString("origin")}));
  EXPECT_EQ(GitPromptOrigin::of(QString("/r"), {"clone", "--", "https://h/r.git", "/x"}, std::nullopt),
            (GitPromptOrigin{"Clone", std::nullopt, QString("https://h/r.git")}));
  EXPECT_EQ(GitPromptOrigin::of(QString("/r"), {"fetch", "--progress", "--", "-odd"}, QString("Pull")),
            (GitPromptOrigin{"Pull", QString("/r"), QString("-odd")}));
  EXPECT_EQ(GitPromptOrigin::of(std::nullopt, {"ls-remote", "u"}, std::nullopt).action, "Check access");
  EXPECT_EQ(GitPromptOrigin::of(std::nullopt, {"gc"}, std::nullopt).action, "Git gc");
}

// The bridge driven by hand: requests are written the way the script writes them, and the test
// holds the read end of each pipe.
struct Bridge {
  FakeClock clock;
  GitPrompts prompts{clock};
  QString folder;
  std::vector<int> readers;

  Bridge() {
    const auto environment = testing::waitFor(prompts.environment());
    folder = environment.value("VEXA_PROMPT_DIR");
  }
  ~Bridge() {
    for (int fd : readers) ::close(fd);
  }
  // A request of "script" n, with the pipe it waits on.
  int request(int n, const QByteArray& content) {
    const QByteArray pipe = QFile::encodeName(folder + QString("/resp-%1").arg(n));
    ::mkfifo(pipe.constData(), 0600);
    const int fd = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK);
    readers.push_back(fd);
    QFile file(folder + QString("/req-%1").arg(n));
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return fd;
  }
  static QByteArray drain(int fd) {
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    return n > 0 ? QByteArray(buffer, n) : QByteArray();
  }
  void tick() {
    clock.advance(GitPrompts::kScanInterval);
    QCoreApplication::processEvents();
  }
};

TEST(GitPromptsTest, FolderScriptAndVariables) {
  Bridge b;
  ASSERT_FALSE(b.folder.isEmpty());
  EXPECT_TRUE(QFileInfo(b.folder).fileName().startsWith("vexa-prompts-"));
  EXPECT_EQ(QFileInfo(b.folder).absolutePath(), QDir::tempPath());
  EXPECT_EQ(modeOf(b.folder) & 0777, 0700u);
  EXPECT_EQ(modeOf(b.folder + "/askpass.sh") & 0777, 0700u);
  QFile script(b.folder + "/askpass.sh");
  script.open(QIODevice::ReadOnly);
  EXPECT_TRUE(script.readLine().startsWith("#!/bin/sh"));
  const auto environment = testing::waitFor(b.prompts.environment());
  EXPECT_EQ(environment.value("VEXA_PROMPT_DIR"), b.folder);  // one folder for every call
  EXPECT_EQ(environment.value("SSH_ASKPASS_REQUIRE"), "force");
  EXPECT_FALSE(environment.value("DISPLAY").isEmpty());

  GitPrompts off(b.clock, false);
  EXPECT_TRUE(testing::waitFor(off.environment()).isEmpty());
  EXPECT_FALSE(off.folder());

  testing::waitFor(b.prompts.dispose());
  EXPECT_FALSE(QFileInfo::exists(b.folder));
  EXPECT_TRUE(testing::waitFor(b.prompts.environment()).isEmpty());
}

TEST(GitPromptsTest, LeasesRunTheScanUntilTheLastIsReturned) {
  Bridge b;
  EXPECT_FALSE(b.prompts.scanning());
  auto first = b.prompts.lease();
  auto second = b.prompts.lease();
  EXPECT_TRUE(b.prompts.scanning());
  first();
  first();  // a second release of the same lease changes nothing
  EXPECT_TRUE(b.prompts.scanning());
  second();
  EXPECT_FALSE(b.prompts.scanning());
  auto session = b.prompts.open(GitPromptOrigin{"Fetch", std::nullopt, std::nullopt});
  EXPECT_TRUE(b.prompts.scanning());
  session->close();
  EXPECT_FALSE(b.prompts.scanning());
}

TEST(GitPromptsTest, AnswersGoToThePipesAndAUserNameBringsItsPassword) {
  Bridge b;
  auto presenter = std::make_shared<FakePresenter>();
  presenter->reply = [](const GitPrompt& prompt) {
    GitPromptAnswer answer;
    answer.text = QString("me");
    answer.password = QString("s3cret");
    return std::optional<GitPromptAnswer>(answer);
  };
  QObject window;
  b.prompts.attach(&window, presenter, [](const QString& folder) { return folder == "/repo"; });
  auto session = b.prompts.open(GitPromptOrigin{"Pull", QString("/repo"), QString("origin")});

  const int user = b.request(101, session->id().toUtf8() + "\nUsername for 'https://h.test': ");
  b.tick();
  EXPECT_EQ(Bridge::drain(user), "ok:me");
  ASSERT_EQ(presenter->shown.size(), 1u);
  EXPECT_EQ(presenter->shown[0].origin->action, "Pull");
  EXPECT_FALSE(QFileInfo::exists(b.folder + "/req-101"));  // read and deleted

  // git's password question for the same address, with the user name in it: no second dialog.
  const int password = b.request(102, session->id().toUtf8() + "\nPassword for 'https://me@h.test': ");
  b.tick();
  EXPECT_EQ(Bridge::drain(password), "ok:s3cret");
  EXPECT_EQ(presenter->shown.size(), 1u);

  // A bare question is never shown and is cancelled; so is one nobody answers.
  const int bare = b.request(103, session->id().toUtf8() + "\nPassword: ");
  b.tick();
  EXPECT_EQ(Bridge::drain(bare), "cancel");
  EXPECT_EQ(presenter->shown.size(), 1u);
  presenter->reply = nullptr;
  const int unanswered = b.request(104, "Enter passphrase for key '/k': ");  // no session line
  b.tick();
  EXPECT_EQ(Bridge::drain(unanswered), "cancel");
  ASSERT_EQ(presenter->shown.size(), 2u);
  EXPECT_FALSE(presenter->shown[1].origin.has_value());
  session->close();
}

TEST(GitPromptsTest, RetryRequestsWaitForIdleAndPresentersFollowTheWindows) {
  Bridge b;
  auto first = std::make_shared<WaitingPresenter>();
  auto second = std::make_shared<FakePresenter>();
  QObject a, c;
  b.prompts.attach(&a, first, [](const QString& folder) { return folder == "/one"; });
  b.prompts.attach(&c, second, [](const QString& folder) { return folder == "/two"; });
  auto session = b.prompts.open(GitPromptOrigin{"Fetch", QString("/one"), std::nullopt});
  const int pipe = b.request(201, session->id().toUtf8() + "\nUsername for 'https://h.test': ");
  b.tick();
  ASSERT_EQ(first->asked, 1);
  auto idle = session->idle();
  bool settled = false;
  // Bound to a local: the closure must outlive the suspended coroutine.
  auto body = [&]() -> QCoro::Task<void> {
    co_await std::move(idle);
    settled = true;
  };
  auto watch = body();
  EXPECT_FALSE(settled);
  GitPromptAnswer retry;
  retry.retry = GitPromptRetry{{"-c", "credential.helper="}, {}};
  first->answer.complete(std::optional<GitPromptAnswer>(retry));
  ASSERT_TRUE(testing::waitUntil([&] { return settled; }));
  EXPECT_EQ(session->takeRetry(), retry.retry);
  EXPECT_FALSE(session->takeRetry());
  EXPECT_EQ(Bridge::drain(pipe), "cancel");  // the prompt itself is cancelled
  session->close();

  // No folder shown by any window: the last touched window's presenter.
  b.prompts.touch(&c);
  auto other = b.prompts.open(GitPromptOrigin{"Fetch", QString("/elsewhere"), std::nullopt});
  b.request(202, other->id().toUtf8() + "\nEnter PIN for token: ");
  b.tick();
  EXPECT_EQ(second->shown.size(), 1u);
  other->close();
  // A folder that a window shows goes there even when another was touched last.
  auto one = b.prompts.open(GitPromptOrigin{"Fetch", QString("/one"), std::nullopt});
  b.request(204, one->id().toUtf8() + "\nEnter PIN for token: ");
  b.tick();
  EXPECT_EQ(first->asked, 2);
  one->close();
}

TEST(GitPromptsTest, APipeNotOpenedYetIsRetriedOnTheClockUntilItsScriptIsGone) {
  Bridge b;
  auto presenter = std::make_shared<FakePresenter>();
  presenter->reply = [](const GitPrompt&) {
    GitPromptAnswer answer;
    answer.text = QString("yes");
    return std::optional<GitPromptAnswer>(answer);
  };
  QObject window;
  b.prompts.attach(&window, presenter, {});
  auto release = b.prompts.lease();
  // This process stands in for a script that is alive but has not opened its pipe yet.
  const int self = int(::getpid());
  const QByteArray pipe = QFile::encodeName(b.folder + QString("/resp-%1").arg(self));
  ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
  QFile request(b.folder + QString("/req-%1").arg(self));
  request.open(QIODevice::WriteOnly);
  request.write("Enter PIN for token: ");
  request.close();
  b.tick();  // answered, but nobody reads yet: the UI thread does not wait
  ASSERT_EQ(presenter->shown.size(), 1u);
  const int reader = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK);
  b.readers.push_back(reader);
  EXPECT_EQ(Bridge::drain(reader), "");
  b.clock.advance(GitPrompts::kPipeRetry);
  EXPECT_EQ(Bridge::drain(reader), "ok:yes");

  // A script that ended without opening its pipe: the stale pipe is removed, nothing waits on it.
  QProcess gone;
  gone.start("true", {});
  ASSERT_TRUE(gone.waitForStarted());
  const int dead = int(gone.processId());
  ASSERT_TRUE(gone.waitForFinished());
  const QString stale = b.folder + QString("/resp-%1").arg(dead);
  ASSERT_EQ(::mkfifo(QFile::encodeName(stale).constData(), 0600), 0);
  QFile second(b.folder + QString("/req-%1").arg(dead));
  second.open(QIODevice::WriteOnly);
  second.write("Enter PIN for token: ");
  second.close();
  b.tick();
  EXPECT_FALSE(QFileInfo::exists(stale));
}

// ---- end to end: real git, the real script, a loopback HTTP remote that wants a sign-in ----

TEST(GitPromptsTest, SignInThroughTheAskpassBridge) {
  testing::IsolatedGit isolated;
  QTemporaryDir dir;
  testing::makeGitRepository(dir.path() + "/seed");
  runOrFail("git", {"clone", "-q", "--bare", dir.path() + "/seed", dir.path() + "/served/remote.git"});
  testing::HttpGitServer server(dir.path() + "/served", "me", "s3cret");
  runOrFail("git", {"clone", "-q", "--no-checkout", dir.path() + "/seed", dir.path() + "/local"});
  runOrFail("git", {"-C", dir.path() + "/local", "checkout", "-q", "main"});
  runOrFail("git", {"-C", dir.path() + "/local", "remote", "set-url", "origin", server.url("remote.git")});
  testing::commitFile(dir.path() + "/seed", "new", "n", "New");
  runOrFail("git", {"-C", dir.path() + "/seed", "push", "-q", dir.path() + "/served/remote.git", "main"});

  GitService service;
  auto presenter = std::make_shared<FakePresenter>();
  presenter->reply = [](const GitPrompt&) {
    GitPromptAnswer answer;
    answer.text = QString("me");
    answer.password = QString("s3cret");
    return std::optional<GitPromptAnswer>(answer);
  };
  QObject window;
  const auto repository = testing::repositoryAt(dir.path() + "/local");
  service.prompts().attach(&window, presenter, [&](const QString& f) { return f == repository.path; });

  testing::waitFor(service.remote(repository, "pull"));
  EXPECT_EQ(runOrFail("git", {"-C", repository.path, "log", "-1", "--format=%s"}).trimmed(), "New");
  ASSERT_EQ(presenter->shown.size(), 1u);  // the password came with the user name
  EXPECT_EQ(presenter->shown[0].kind, GitPromptKind::credential);
  EXPECT_EQ(presenter->shown[0].origin->action, "Pull");
  EXPECT_GE(server.refused, 1);
  EXPECT_GE(server.served, 1);

  // Push through the same bridge.
  testing::commitFile(repository.path, "mine", "m", "Mine");
  testing::waitFor(service.remote(repository, "push"));
  EXPECT_EQ(runOrFail("git", {"-C", dir.path() + "/served/remote.git", "log", "-1", "--format=%s", "main"}).trimmed(),
            "Mine");

  // A dialog that is dismissed: git is told no and fails with the sign-in sentence.
  presenter->reply = nullptr;
  const auto shownBefore = presenter->shown.size();
  try {
    testing::waitFor(service.remote(repository, "fetch"));
    ADD_FAILURE() << "fetch without a sign-in succeeded";
  } catch (const GitFailure& failure) {
    EXPECT_TRUE(failure.message().contains("127.0.0.1")) << failure.message().toStdString();
  }
  EXPECT_EQ(presenter->shown.size(), shownBefore + 1);
  // Without asking, the bridge stays out and nothing is shown.
  GitRemoteOptions quiet;
  quiet.ask = false;
  EXPECT_THROW(testing::waitFor(service.remote(repository, "fetch", quiet)), GitFailure);
  EXPECT_EQ(presenter->shown.size(), shownBefore + 1);
  const QString folder = *service.prompts().folder();
  testing::waitFor(service.dispose());
  EXPECT_FALSE(QFileInfo::exists(folder));
}

// The first attempt's account signs in only elsewhere; the sign-in dialog switches to the account of
// this server, whose HTTPS token the retry alone uses.
TEST(GitPromptsTest, ASignInRetrySwitchesToAnotherAccountsToken) {
  testing::IsolatedGit isolated;
  QTemporaryDir dir;
  const auto [certificate, key] = testing::selfSignedCertificate(dir.path());
  // The loopback certificate is trusted through the environment, which git inherits from the runner.
  testing::ScopedEnv trusted("GIT_SSL_CAINFO", certificate.toUtf8());
  testing::makeGitRepository(dir.path() + "/seed");
  runOrFail("git", {"clone", "-q", "--bare", dir.path() + "/seed", dir.path() + "/served/remote.git"});
  testing::HttpGitServer server(dir.path() + "/served", "second", "tok-2", certificate, key);
  runOrFail("git", {"clone", "-q", dir.path() + "/seed", dir.path() + "/local"});
  runOrFail("git", {"-C", dir.path() + "/local", "remote", "set-url", "origin", server.url("remote.git")});
  testing::commitFile(dir.path() + "/seed", "new", "n", "New");
  runOrFail("git", {"-C", dir.path() + "/seed", "push", "-q", dir.path() + "/served/remote.git", "main"});

  GitService service;
  const GitTransport elsewhere{"Elsewhere", std::nullopt, QString("git.example.test"), QString("tok-1"),
                               QString("first")};
  const GitTransport chosen{"Second", std::nullopt, server.host(), QString("tok-2"), QString("second")};
  // What the dialog hands back; from then on the retry alone keeps the token file.
  auto pending = std::make_shared<std::optional<GitPromptRetry>>(
      testing::waitFor(service.transportInvocation(chosen)).retry());
  auto presenter = std::make_shared<FakePresenter>();
  presenter->reply = [pending](const GitPrompt&) {
    GitPromptAnswer answer;
    answer.retry = std::exchange(*pending, std::nullopt);
    return std::optional<GitPromptAnswer>(answer);
  };
  QObject window;
  const auto repository = testing::repositoryAt(dir.path() + "/local");
  service.prompts().attach(&window, presenter, {});

  GitRemoteOptions options;
  options.transport = elsewhere;
  testing::waitFor(service.remote(repository, "fetch", options));
  ASSERT_EQ(presenter->shown.size(), 1u);
  EXPECT_EQ(presenter->shown[0].kind, GitPromptKind::credential);
  EXPECT_GE(server.served, 1);
  EXPECT_EQ(runOrFail("git", {"-C", repository.path, "log", "-1", "--format=%s", "origin/main"}).trimmed(), "New");
  // The token files went with their invocations.
  EXPECT_TRUE(QDir(*service.prompts().folder()).entryInfoList({"token*"}, QDir::Files).isEmpty());
  testing::waitFor(service.dispose());
}

TEST(GitPromptsTest, ATransferWaitingOnAPromptCanBeStopped) {
  testing::IsolatedGit isolated;
  QTemporaryDir dir;
  testing::makeGitRepository(dir.path() + "/seed");
  runOrFail("git", {"clone", "-q", "--bare", dir.path() + "/seed", dir.path() + "/served/remote.git"});
  testing::HttpGitServer server(dir.path() + "/served", "me", "s3cret");
  runOrFail("git", {"clone", "-q", dir.path() + "/seed", dir.path() + "/local"});
  runOrFail("git", {"-C", dir.path() + "/local", "remote", "set-url", "origin", server.url("remote.git")});

  GitService service;
  auto presenter = std::make_shared<WaitingPresenter>();
  QObject window;
  service.prompts().attach(&window, presenter, {});
  auto stop = std::make_shared<GitStop>();
  GitRunContext context;
  context.stop = stop;
  auto fetch = service.remote(testing::repositoryAt(dir.path() + "/local"), "fetch", {}, context);
  // The dialog is open and nobody answers: the user stops.
  ASSERT_TRUE(testing::waitUntil([&] { return presenter->asked == 1; }));
  EXPECT_TRUE(stop->available());
  stop->stop();
  EXPECT_THROW(testing::waitFor(std::move(fetch)), GitStopped);
  // The dialog closing late answers nobody.
  presenter->answer.complete(std::nullopt);
  testing::waitFor(service.dispose());
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

// Prompt folders of runs that ended without removing theirs can hold answers: the next bridge
// removes the user's own folders that nobody holds, and leaves live and just-made ones alone.
TEST(GitPromptsTest, RemovesAbandonedPromptFoldersWhenItMakesItsOwn) {
  QTemporaryDir temporary;
  testing::ScopedEnv tmp("TMPDIR", temporary.path());
  FakeClock clock;
  const time_t now = time_t(std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count());
  auto make = [&](const QString& name, bool lockFile, time_t modified) {
    const QString folder = temporary.filePath(name);
    EXPECT_TRUE(QDir().mkpath(folder));
    if (lockFile) {
      QFile lock(folder + QStringLiteral("/lock"));
      EXPECT_TRUE(lock.open(QIODevice::WriteOnly));
    }
    QFile answer(folder + QStringLiteral("/resp-1"));
    EXPECT_TRUE(answer.open(QIODevice::WriteOnly));
    answer.close();
    const timespec times[2] = {{modified, 0}, {modified, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), times, 0), 0);
    return folder;
  };
  const QString free = make(QStringLiteral("vexa-prompts-free01"), true, now);
  const QString live = make(QStringLiteral("vexa-prompts-live01"), true, now);
  const QString old = make(QStringLiteral("vexa-prompts-old001"), false, now - 3600);
  const QString making = make(QStringLiteral("vexa-prompts-new001"), false, now);
  const QString other = make(QStringLiteral("other-prompts-1"), true, now - 3600);
  const FileLock held = FileLock::tryLock(live + QStringLiteral("/lock"), false);
  ASSERT_TRUE(held.taken());

  GitPrompts prompts(clock);
  const std::optional<QString> mine = prompts.folder();
  ASSERT_TRUE(mine.has_value());
  EXPECT_FALSE(QFileInfo::exists(free));
  EXPECT_FALSE(QFileInfo::exists(old));
  EXPECT_TRUE(QFileInfo::exists(live));
  EXPECT_TRUE(QFileInfo::exists(making));
  EXPECT_TRUE(QFileInfo::exists(other));
  // Its own folder is held while the bridge lives.
  EXPECT_EQ(FileLock::tryLock(*mine + QStringLiteral("/lock"), false).outcome(), FileLock::Outcome::held);
  testing::waitFor(prompts.dispose());
  EXPECT_FALSE(QFileInfo::exists(*mine));
}

}  // namespace
}  // namespace vexa
