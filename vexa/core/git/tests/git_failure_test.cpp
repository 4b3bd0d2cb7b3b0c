#include <gtest/gtest.h>

#include "vexa/core/git/git_failure.h"
#include "vexa/core/git/git_prompts.h"
#include "vexa/core/git/git_run_context.h"
#include "vexa/core/git/not_git_repository.h"
#include "vexa_chat/src/describe_error.h"

namespace vexa {
namespace {

TEST(GitFailureTest, MissingGitMessages) {
  const GitInstallHint hint = GitInstallHint::notFound();
  EXPECT_EQ(GitMissing::notFound("  No such file or directory... ").reason(), "No such file or directory");
  const auto bare = GitMissing::notFound(" . . ");
  EXPECT_FALSE(bare.reason().has_value());
  EXPECT_EQ(bare.message(), hint.problem + ". " + hint.text());
  EXPECT_EQ(GitInstallHint::xcodeLicense().text(), "Read and accept it in a terminal: sudo xcodebuild -license");
  GitInstallHint restart = hint;
  restart.restart = true;
  EXPECT_TRUE(restart.text().endsWith(", then quit and open vexa again."));
  restart.command.reset();
  EXPECT_EQ(restart.text(), hint.action + ": " + hint.page);

  EXPECT_FALSE(GitMissing::fromErrors("fatal: not a git repository", 128).has_value());
  const auto license = GitMissing::fromErrors("  Agreeing to the Xcode license requires admin; run xcodebuild -license\n", 69);
  ASSERT_TRUE(license.has_value());
  EXPECT_EQ(license->hint(), GitInstallHint::xcodeLicense());
  EXPECT_EQ(license->exitCode(), 69);
  EXPECT_TRUE(license->message().endsWith("-license\nAgreeing to the Xcode license requires admin; run xcodebuild -license"));
  EXPECT_EQ(GitMissing::fromErrors("No developer tools were found", 1)->hint(), GitInstallHint::commandLineTools());
}

// Screens show a git failure's sentence as it stands, never the failure's kind before it.
TEST(GitFailureTest, DescribedAsTheirOwnSentence) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    QString expected;
  } cases[] = {
      {"not a repository", std::make_exception_ptr(NotGitRepository("/home/me/notes")),
       "/home/me/notes is not a Git repository."},
      {"plain", std::make_exception_ptr(GitFailure("Local changes are present. Pull has not started.", 1)),
       "Local changes are present. Pull has not started."},
      {"stopped", std::make_exception_ptr(GitStopped("fetch")),
       "Stopped. Git fetch ended before it finished; refresh to see where the branches are now."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describeError(c.error), c.expected);
  }
}

TEST(GitFailureTest, LfsMissingKeepsGitsTextAndExitCode) {
  for (const char* text : {"git-lfs: command not found", "git-lfs: not found",
                           "git: 'lfs' is not a git command. See 'git --help'.",
                           "hook: 'git-lfs' was not found on your path"}) {
    const auto lfs = GitLfsMissing::fromErrors(QString("  ") + text + "\n", 2);
    ASSERT_TRUE(lfs.has_value()) << text;
    EXPECT_EQ(lfs->message(), GitInstallHint::lfs().problem + ". " + GitInstallHint::lfs().text() + "\n" + text);
    EXPECT_EQ(lfs->exitCode(), 2);
  }
  EXPECT_FALSE(GitLfsMissing::fromErrors("Git-LFS: Command Not Found", 2).has_value());
}

TEST(GitFailureTest, SignInMissingExplainsWhatToDo) {
  const QString refused =
      "Cloning into 'x'...\nfatal: could not read Username for 'https://git.example.com': terminal prompts disabled";
  EXPECT_EQ(*signInMissing(refused),
            "Git needs a sign-in for https://git.example.com and has none: no credential helper had one and "
            "no sign-in was given. To go on, sign in once with Git in a terminal so your credential helper "
            "keeps the login; or use the SSH URL.\n" + refused);

  const QString viaTransport =
      "error: unable to read askpass response from '/tmp/vexa-askpass-1/askpass.sh'\n" + refused;
  EXPECT_EQ(*signInMissing(viaTransport),
            "Git needs a sign-in for https://git.example.com and has none: the Git transport picked here signs "
            "in only to its own server. To go on, add a git.example.com account in workspace settings → "
            "Accounts with HTTPS with this sign-in and pick it as the Git transport; or pick Installed Git "
            "credentials as the transport; or use the SSH URL.\n" + refused);

  const QString viaPrompts =
      "error: unable to read askpass response from '/tmp/vexa-prompts-1/askpass.sh'\n" + refused;
  const QString message = *signInMissing(viaPrompts);
  EXPECT_TRUE(message.contains("no credential helper had one")) << message.toStdString();
  EXPECT_FALSE(message.contains("vexa-prompts-"));
  EXPECT_FALSE(signInMissing("fatal: Authentication failed").has_value());
}

TEST(GitFailureTest, HintsMoveAfterTheOtherLines) {
  EXPECT_EQ(hintsLast("hint: a\nerror: b\nhint: c"), "error: b\nhint: a\nhint: c");
  EXPECT_EQ(hintsLast("error: b\n  hint: indented"), "error: b\n  hint: indented");
}

TEST(GitFailureTest, PromptOriginNamesTheAction) {
  struct Case {
    QStringList arguments;
    QString action;
    std::optional<QString> folder;
    std::optional<QString> remote;
  };
  const std::vector<Case> cases = {
      {{"-c", "a=b", "fetch", "--progress", "origin"}, "Fetch", "/r", "origin"},
      {{"fetch", "--stdin", "origin"}, "Download file versions", "/r", "origin"},
      {{"fetch", "origin", "refs/pull/4/head"}, "Download a pull or merge request", "/r", "origin"},
      {{"push", "--", "-weird"}, "Push", "/r", "-weird"},
      {{"clone", "https://h/x", "/r/x"}, "Clone", std::nullopt, "https://h/x"},
      {{"ls-remote"}, "Check access", "/r", std::nullopt},
      {{"gc"}, "Git gc", "/r", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    EXPECT_EQ(GitPromptOrigin::of(QString("/r"), c.arguments, std::nullopt),
              (GitPromptOrigin{c.action, c.folder, c.remote}))
        << c.arguments.join(' ').toStdString();
  }
  EXPECT_EQ(GitPromptOrigin::of(QString("/r"), {"fetch"}, QString("Pull")).action, "Pull");
}

TEST(GitFailureTest, ProgressLinesParse) {
  const auto remote = GitProgress::parse("remote: Compressing objects:  45% (9/20), 1.20 MiB | 3.00 MiB/s, done.");
  ASSERT_TRUE(remote.has_value());
  EXPECT_EQ(*remote, (GitProgress{"Compressing objects", 9, 20, "1.20 MiB", "3.00 MiB/s", true}));
  EXPECT_EQ(GitProgress::parse("Enumerating objects: 12, done.")->done, 12);
  EXPECT_FALSE(GitProgress::parse("fatal: could not read from remote").has_value());
  EXPECT_EQ(GitProgress::withoutProgress("Counting objects: 1\nfatal: x\n"), "fatal: x");
}

}  // namespace
}  // namespace vexa
