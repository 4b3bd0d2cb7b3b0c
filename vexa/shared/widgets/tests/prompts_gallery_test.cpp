#include <gtest/gtest.h>

#include "testing/test_support.h"

#include <QApplication>
#include <QDir>

#include "vexa/shared/widgets/allowance_prompts.h"
#include "vexa/shared/widgets/git_prompt_dialog.h"
#include "vexa_ui/src/theme/app_theme.h"

#include <QLineEdit>

using namespace vexa;

namespace {

using vexa::testing::galleryFolder;

struct Look {
  const char* name;
  bool dark;
  AppThemeContrast contrast;
};

}  // namespace

class PromptsGallery : public ::testing::TestWithParam<Look> {};

TEST_P(PromptsGallery, RendersThePromptDialogs) {
  const Look look = GetParam();
  QWidget window;
  window.setWindowTitle("vexa · local");
  setWidgetTheme(&window, buildAppTheme(look.dark, look.contrast, std::nullopt));
  const QString suffix = QString::fromLatin1(look.name);

  AllowanceRequest request;
  request.feature = "orchestrator";
  request.title = "Orchestrate other chats";
  request.question = "Let this chat start and message other chats?";
  request.explanation = "The chat can start chats in this project and send them messages.";
  request.sections = {{"It can", {"start chats in this project", "send them messages"}, true},
                      {"It cannot", {"push or merge"}, false}};
  request.chatId = "chat-1";
  request.projectId = "p1";
  request.projectName = "vexa";
  request.once = true;
  AllowanceDialog allowance(request, &window);
  allowance.show();
  QApplication::processEvents();
  EXPECT_TRUE(allowance.grab().toImage().save(galleryFolder() + "/allowance-dialog-" + suffix + ".png"));

  const GitPrompt hostKey = GitPrompt::parse(
      "The authenticity of host 'git.example.test (192.0.2.1)' can't be established.\n"
      "ED25519 key fingerprint is SHA256:abcDEF123.\nAre you sure you want to continue connecting (yes/no/[fingerprint])? ",
      GitPromptOrigin{"Fetch", QString("/src/vexa"), QString("origin")});
  GitPromptDialog trust(hostKey, &window);
  trust.show();
  QApplication::processEvents();
  EXPECT_TRUE(trust.grab().toImage().save(galleryFolder() + "/git-prompt-host-" + suffix + ".png"));
  GitPromptDialog unlock(GitPrompt::parse("Enter passphrase for key '/home/me/.ssh/id_ed25519': ",
                                          GitPromptOrigin{"Pull", QString("/src/vexa"), QString("origin")}),
                         &window);
  unlock.show();
  unlock.secretField()->setText("secret");
  QApplication::processEvents();
  EXPECT_TRUE(unlock.grab().toImage().save(galleryFolder() + "/git-prompt-secret-" + suffix + ".png"));
}

INSTANTIATE_TEST_SUITE_P(Looks, PromptsGallery,
                         ::testing::Values(Look{"light", false, AppThemeContrast::standard},
                                           Look{"dark", true, AppThemeContrast::standard},
                                           Look{"high-contrast", false, AppThemeContrast::high}),
                         [](const auto& info) {
                           QString name = QString::fromLatin1(info.param.name);
                           return name.replace('-', '_').toStdString();
                         });
