#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <unistd.h>

#include "testing/test_support.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/git/tests/git_remote_fixture.h"
#include "vexa/shared/widgets/git_prompt_dialog.h"
#include "vexa_ui/src/controls/app_toast.h"
#include "vexa_ui/src/theme/app_theme.h"
#include "vexa_ui/src/widgets/notice_text.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

GitPrompt hostKeyPrompt(std::optional<GitPromptOrigin> origin, bool fingerprint) {
  QString text = "The authenticity of host '[127.0.0.1]:2222 ([127.0.0.1]:2222)' can't be established.\n";
  if (fingerprint) text += "ED25519 key fingerprint is SHA256:abcDEF.\n";
  text += "Are you sure you want to continue connecting (yes/no/[fingerprint])? ";
  return GitPrompt::parse(text, origin);
}

GitPromptDialog* openPromptDialog() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<GitPromptDialog*>(w); dialog && dialog->isVisible()) return dialog;
  }
  return nullptr;
}

}  // namespace

TEST(GitPromptDialog, HostKeyParagraphs) {
  EXPECT_EQ(GitPromptDialog::hostKeyParagraphs(hostKeyPrompt(std::nullopt, false)).size(), 2);
  const auto full = GitPromptDialog::hostKeyParagraphs(
      hostKeyPrompt(GitPromptOrigin{"Fetch", QString("/work/repo/"), QString("origin")}, true));
  ASSERT_EQ(full.size(), 4);
  EXPECT_EQ(full[0], "Fetch in repo");
  EXPECT_EQ(full[1], "SSH has not connected to [127.0.0.1]:2222 ([127.0.0.1]:2222) before.");
  EXPECT_EQ(full[2], "ED25519 key fingerprint is SHA256:abcDEF");
}

TEST(GitPromptDialog, PassphraseAndPinPrompts) {
  QWidget window;
  setWidgetTheme(&window, buildAppTheme(false, AppThemeContrast::standard, std::nullopt));
  struct Case {
    QString text;
    std::optional<GitPromptOrigin> origin;
    QString title, field, button, context;
  };
  const std::vector<Case> cases = {
      {"Enter PIN for ED25519-SK key /k: ", std::nullopt, "Security key PIN", "PIN", "Continue", ""},
      {"Enter pin for token: ", std::nullopt, "Unlock SSH key", "Passphrase", "Unlock", ""},
      {"Enter passphrase for key '/home/me/.ssh/id': ", GitPromptOrigin{"Clone", std::nullopt, std::nullopt},
       "Unlock SSH key", "Passphrase", "Unlock", "Clone asks for it."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    GitPromptDialog dialog(GitPrompt::parse(c.text, c.origin), &window);
    EXPECT_TRUE(dialog.windowTitle().startsWith(c.title));
    EXPECT_EQ(dialog.findChild<QPushButton*>("submit-secret")->text(), c.button);
    EXPECT_EQ(dialog.secretField()->accessibleName(), c.field);
    EXPECT_EQ(dialog.secretField()->echoMode(), QLineEdit::Password);
    auto* context = dialog.findChild<QLabel*>("prompt-context");
    EXPECT_EQ(context ? context->text() : QString(), c.context);
  }
  // An empty passphrase is an answer (the empty text); Cancel is none.
  GitPromptDialog empty(GitPrompt::parse("Enter passphrase for key '/k': "), &window);
  empty.findChild<QPushButton*>("submit-secret")->click();
  ASSERT_TRUE(empty.answer());
  EXPECT_EQ(empty.answer()->text, QString(""));
  GitPromptDialog cancelled(GitPrompt::parse("Enter passphrase for key '/k': "), &window);
  cancelled.findChild<QPushButton*>("cancel-secret")->click();
  EXPECT_FALSE(cancelled.answer());
  EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

TEST(GitPromptDialog, SignInPromptsAreDeclinedWithASentence) {
  QWidget window;
  AppToastController toasts;
  auto* layer = new AppToastLayer(&toasts, new QWidget, &window);
  GitPromptDialogPresenter presenter(layer);
  const auto answer = waitFor(presenter.present(GitPrompt::parse("Password for 'https://me@example.test': ")));
  EXPECT_FALSE(answer);
  ASSERT_EQ(toasts.toasts().size(), 1u);
  EXPECT_EQ(toasts.toasts()[0].second.message, GitPromptDialogPresenter::kSignInDeclined);
  EXPECT_FALSE(openPromptDialog());
}

// A real ssh server on the loopback interface, with a throw-away host key.
class LoopbackSshd {
 public:
  explicit LoopbackSshd(const QString& folder, const QString& authorizedKeys) {
    runOrFail("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", folder + "/host_key"});
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    port = probe.serverPort();
    probe.close();
    ::mkdir("/run/sshd", 0755);
    process.setProgram("/usr/sbin/sshd");
    process.setArguments({"-D", "-e", "-p", QString::number(port), "-h", folder + "/host_key", "-f", "/dev/null",
                          "-o", "ListenAddress=127.0.0.1", "-o", "AuthorizedKeysFile=" + authorizedKeys, "-o",
                          "StrictModes=no", "-o", "UsePAM=no", "-o", "PidFile=none"});
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    started = process.waitForStarted(10000) && waitUntil([this] {
      QTcpSocket socket;
      socket.connectToHost(QHostAddress::LocalHost, port);
      return socket.waitForConnected(500);
    });
  }
  ~LoopbackSshd() {
    process.terminate();
    if (!process.waitForFinished(10000)) process.kill();
  }
  QProcess process;
  quint16 port = 0;
  bool started = false;
};

TEST(GitPromptDialog, AnswersARealSshPromptEndToEnd) {
  ASSERT_TRUE(QFile::exists("/usr/sbin/sshd")) << "openssh-server is missing: run scripts/setup.sh";
  IsolatedGit isolated;
  ScopedEnv agent("SSH_AUTH_SOCK", QByteArray());
  QTemporaryDir dir;
  const QString folder = dir.path();
  runOrFail("ssh-keygen", {"-q", "-t", "ed25519", "-N", "open sesame", "-f", folder + "/id_user"});
  QFile::copy(folder + "/id_user.pub", folder + "/authorized_keys");
  LoopbackSshd sshd(folder, folder + "/authorized_keys");
  ASSERT_TRUE(sshd.started) << sshd.process.readAll().toStdString();

  makeGitRepository(folder + "/seed");
  runOrFail("git", {"clone", "-q", "--bare", folder + "/seed", folder + "/remote.git"});
  runOrFail("git", {"clone", "-q", folder + "/remote.git", folder + "/local"});
  commitFile(folder + "/seed", "new", "n", "Over ssh");
  runOrFail("git", {"-C", folder + "/seed", "push", "-q", folder + "/remote.git", "main"});
  const QString login = QString::fromLocal8Bit(runOrFail("id", {"-un"}).trimmed());
  runOrFail("git", {"-C", folder + "/local", "remote", "set-url", "origin",
                    QString("ssh://%1@127.0.0.1:%2%3/remote.git").arg(login).arg(sshd.port).arg(folder)});
  runOrFail("git", {"-C", folder + "/local", "config", "core.sshCommand",
                    QString("ssh -F /dev/null -o UserKnownHostsFile=%1/known_hosts -o IdentitiesOnly=yes -i %1/id_user")
                        .arg(folder)});

  QWidget window;
  window.setWindowTitle("vexa · local");
  setWidgetTheme(&window, buildAppTheme(false, AppThemeContrast::standard, std::nullopt));
  window.show();
  GitService service;
  auto presenter = std::make_shared<GitPromptDialogPresenter>(&window);
  const auto repository = repositoryAt(folder + "/local");
  service.prompts().attach(&window, presenter, [&](const QString& f) { return f == repository.path; });
  auto fetch = service.remote(repository, "fetch");

  // First ssh asks to trust the host.
  if (!waitUntil([&] { return openPromptDialog() != nullptr || fetch.isReady(); }, std::chrono::seconds(60)) ||
      !openPromptDialog()) {
    try {
      waitFor(std::move(fetch));
      FAIL() << "the fetch asked nothing";
    } catch (const Failure& failure) {
      FAIL() << failure.message().toStdString() << "\n" << sshd.process.readAll().toStdString();
    }
  }
  GitPromptDialog* dialog = openPromptDialog();
  EXPECT_TRUE(dialog->windowTitle().startsWith("Trust this host?"));
  EXPECT_TRUE(dialog->windowTitle().endsWith("vexa · local"));
  const QString shown = dialog->findChild<NoticeText*>("prompt-text")->notice();
  EXPECT_TRUE(shown.startsWith("Fetch in local\n\nSSH has not connected to ")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("key fingerprint is SHA256:")) << shown.toStdString();
  dialog->findChild<QPushButton*>("trust-host")->click();

  // Then for the key's passphrase.
  ASSERT_TRUE(waitUntil([&] {
    GitPromptDialog* next = openPromptDialog();
    return next && next->secretField();
  }));
  GitPromptDialog* unlock = openPromptDialog();
  EXPECT_TRUE(unlock->windowTitle().startsWith("Unlock SSH key"));
  EXPECT_TRUE(unlock->secretField()->hasFocus() || !QApplication::activeWindow());
  unlock->secretField()->setText("open sesame");
  unlock->findChild<QPushButton*>("submit-secret")->click();

  waitFor(std::move(fetch));
  EXPECT_EQ(runOrFail("git", {"-C", repository.path, "log", "-1", "--format=%s", "origin/main"}).trimmed(), "Over ssh");
  QFile known(folder + "/known_hosts");
  ASSERT_TRUE(known.open(QIODevice::ReadOnly));
  EXPECT_TRUE(known.readAll().contains("127.0.0.1"));
  waitFor(service.dispose());
}
