#include <QApplication>
#include <QPushButton>

#include "vexa/app/workspace/agent_grants.h"
#include "vexa/app/workspace/tests/git_workspace_test_support.h"
#include "vexa/shared/widgets/allowance_prompts.h"
#include "vexa_ui/src/controls/app_segmented.h"

using namespace vexa;
using vexa::testing::WorkspaceFixture;

namespace {

AllowanceDialog* openAllowanceDialog() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<AllowanceDialog*>(w); dialog && dialog->isVisible()) return dialog;
  }
  return nullptr;
}

AllowanceRequest orchestrator() {
  AllowanceRequest r;
  r.feature = "orchestrator";
  r.title = "Orchestrate other chats";
  r.question = "Let this chat start and message other chats?";
  r.explanation = "The chat can start chats in this project.";
  r.sections = {{"It can", {"start chats", "send them messages"}, true}};
  r.chatId = "chat-123456789";
  r.projectId = "p1";
  r.projectName = "vexa";
  r.once = true;
  return r;
}

Allowance kept(const QString& feature, AllowanceScope scope, const QString& target, bool allowed,
               std::optional<QString> level = std::nullopt) {
  return Allowance{feature, "Title", scope, target, allowed, WallTime(std::chrono::seconds(1'700'000'000)), level};
}

}  // namespace

class AllowancePrompts : public WorkspaceFixture {
 protected:
  // Asks, then answers the dialog (when one opens) with the button and segment given.
  std::pair<bool, bool> ask(GitWorkspace& workspace, const AllowanceRequest& request, const QString& button,
                            std::optional<int> segment = std::nullopt) {
    auto asked = askAllowance(nullptr, workspace, request);
    AllowanceDialog* dialog = openAllowanceDialog();
    const bool shown = dialog != nullptr;
    if (dialog) {
      if (segment) dialog->keepFor()->segment(*segment)->click();
      if (button.isEmpty()) {
        dialog->reject();
      } else {
        dialog->findChild<QPushButton*>(button)->click();
      }
    }
    return {vexa::testing::waitFor(std::move(asked)), shown};
  }
};

TEST_F(AllowancePrompts, ChoicesLabelsAndOnlyThisTime) {
  auto& workspace = loaded();
  const AllowanceRequest request = orchestrator();
  QStringList labels;
  for (const auto& c : request.choices()) labels << AllowanceDialog::choiceLabel(request, c);
  EXPECT_EQ(labels, (QStringList{"This chat", "Project vexa", "Only this time"}));
  {
    AllowanceDialog dialog(request);
    EXPECT_EQ(dialog.choice(), std::optional<AllowanceScope>(AllowanceScope::chat));
    ASSERT_TRUE(dialog.keepFor());
    EXPECT_EQ(dialog.findChild<QPushButton*>("allowance-refuse")->text(), "Don’t allow");
  }
  AllowanceRequest chatOnly = orchestrator();
  chatOnly.projectId.reset();
  chatOnly.once = false;
  {
    AllowanceDialog dialog(chatOnly);
    EXPECT_FALSE(dialog.keepFor());
  }
  // "Only this time" keeps nothing, so the next request asks again.
  EXPECT_EQ(ask(workspace, request, "allowance-allow", 2), std::make_pair(true, true));
  EXPECT_TRUE(workspace.allowances().isEmpty());
  EXPECT_EQ(ask(workspace, request, ""), std::make_pair(false, true));
  EXPECT_TRUE(workspace.allowances().isEmpty());
  // A chat-only request keeps the answer for the chat, refusals too.
  EXPECT_EQ(ask(workspace, chatOnly, "allowance-refuse"), std::make_pair(false, true));
  ASSERT_EQ(workspace.allowances().size(), 1);
  EXPECT_EQ(workspace.allowances().items()[0].scope, AllowanceScope::chat);
  EXPECT_EQ(workspace.allowances().items()[0].target, "chat-123456789");
  EXPECT_EQ(ask(workspace, chatOnly, ""), std::make_pair(false, false));
}

TEST_F(AllowancePrompts, KeptAnswersDecideWithoutADialog) {
  auto& workspace = loaded();
  AllowanceRequest request = orchestrator();
  vexa::testing::waitFor(workspace.answerAllowance(kept("orchestrator", AllowanceScope::project, "p1", false)));
  EXPECT_EQ(ask(workspace, request, "allowance-allow"), std::make_pair(false, false));
  EXPECT_FALSE(clickAllows(workspace, "orchestrator", QString("p1"), QString("chat-123456789")));
  vexa::testing::waitFor(keepClickAnswer(workspace, "chat-123456789", "orchestrator", QString("p1"), "Orchestrate"));
  EXPECT_EQ(ask(workspace, request, ""), std::make_pair(true, false));
  EXPECT_TRUE(clickAllows(workspace, "orchestrator", QString("p1"), QString("chat-123456789")));

  AllowanceRequest browser;
  browser.feature = "previewBrowser";
  browser.title = "Preview browser";
  browser.question = "Let the agent use the preview?";
  browser.projectId = "p1";
  browser.levels = {{"read", "Read only"}, {"act", "Read and act"}};
  vexa::testing::waitFor(workspace.answerAllowance(kept("previewBrowser", AllowanceScope::project, "p1", true, "read")));
  EXPECT_EQ(ask(workspace, browser, ""), std::make_pair(true, false));
  // Without a level, or with a scope this request does not offer, it asks again.
  vexa::testing::waitFor(workspace.answerAllowance(kept("previewBrowser", AllowanceScope::project, "p1", true)));
  EXPECT_EQ(ask(workspace, browser, "allowance-level-act"), std::make_pair(true, true));
  EXPECT_EQ(workspace.allowances().find("previewBrowser", std::nullopt, QString("p1"))->level, QString("act"));
  vexa::testing::waitFor(workspace.takeBackAllowance(kept("previewBrowser", AllowanceScope::project, "p1", true).key()));
  vexa::testing::waitFor(workspace.answerAllowance(kept("previewBrowser", AllowanceScope::everywhere, "", true, "read")));
  EXPECT_EQ(ask(workspace, browser, "allowance-refuse"), std::make_pair(false, true));
  AllowanceRequest plain = browser;
  plain.feature = "flow";
  plain.levels.clear();
  vexa::testing::waitFor(workspace.answerAllowance(kept("flow", AllowanceScope::everywhere, "", true)));
  EXPECT_EQ(ask(workspace, plain, ""), std::make_pair(true, false));
}

TEST(AllowanceScopeLabel, DescribesWhatAndWhere) {
  ProjectProfile project;
  project.id = "p1";
  project.name = "vexa";
  ComputerUseGrant grant;
  grant.id = "g1";
  grant.name = "Claude";
  auto title = [](const QString& id) -> std::optional<QString> {
    if (id == "known") return QString("Fix the build");
    return std::nullopt;
  };
  struct Case {
    Allowance allowance;
    QString label;
  };
  const std::vector<Case> cases = {
      {kept("b", AllowanceScope::chat, "abcdefghijkl", true, "act"), "Read and act in chat abcdefgh"},
      {kept("b", AllowanceScope::chat, "known", true, "read"), "Read only in chat Fix the build"},
      {kept("b", AllowanceScope::chat, "computer-agent:g1", true), "Allowed for Claude"},
      {kept("b", AllowanceScope::chat, "computer-agent:gone", true), "Allowed for an outside agent no longer allowed"},
      {kept("b", AllowanceScope::project, "p1", false), "Not allowed in project vexa"},
      {kept("b", AllowanceScope::project, "p9", true), "Allowed in a project no longer listed"},
      {kept("b", AllowanceScope::everywhere, "", true), "Allowed in every project"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label.toStdString());
    EXPECT_EQ(allowanceScopeLabel(c.allowance, {project}, {grant}, title), c.label);
  }
}
