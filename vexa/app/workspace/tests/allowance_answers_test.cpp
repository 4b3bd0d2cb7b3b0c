#include "git_workspace_test_support.h"

using namespace vexa;
using vexa::testing::WorkspaceFixture;

namespace {

struct CountingBroker : PreviewBrowserBroker {
  QStringList revoked;
  int revalidated = 0;
  void revalidate() override { ++revalidated; }
  void revoke(const Allowance& allowance) override { revoked.append(allowance.key()); }
  void dispose() override {}
};

Allowance answer(const QString& feature, bool allowed, const QString& target = {}) {
  return Allowance{feature, "Title", target.isEmpty() ? AllowanceScope::everywhere : AllowanceScope::project,
                   target, allowed, WallTime(std::chrono::seconds(1'700'000'000)), std::nullopt};
}

}  // namespace

class AllowanceAnswers : public WorkspaceFixture {
 protected:
  GitWorkspace::Options options() {
    GitWorkspace::Options made;
    made.makePreviewBrowser = [this](std::function<UserAllowances()>) {
      auto broker = std::make_unique<CountingBroker>();
      this->broker = broker.get();
      return broker;
    };
    return made;
  }
  CountingBroker* broker = nullptr;
};

TEST_F(AllowanceAnswers, AnswersReplaceByKeyAndTellThePreview) {
  auto& workspace = loaded(options());
  int notified = 0;
  QObject::connect(&workspace, &GitWorkspace::workspaceChanged, [&] { ++notified; });
  vexa::testing::waitFor(workspace.answerAllowance(answer("agentWrites", true)));
  vexa::testing::waitFor(workspace.answerAllowance(answer("computerUse", true, "p1")));
  vexa::testing::waitFor(workspace.answerAllowance(answer("agentWrites", false)));
  ASSERT_EQ(workspace.allowances().size(), 2);
  EXPECT_EQ(workspace.allowances().items().last(), answer("agentWrites", false));
  ASSERT_TRUE(broker);
  EXPECT_EQ(broker->revalidated, 3);
  EXPECT_EQ(notified, 3);

  // Taking back an unknown key still writes and notifies.
  const int writes = workspace.writes;
  vexa::testing::waitFor(workspace.takeBackAllowance("nothing|everywhere|"));
  EXPECT_EQ(workspace.writes, writes + 1);
  EXPECT_EQ(notified, 4);
  EXPECT_EQ(loaded().allowances(), workspace.allowances());
}

TEST_F(AllowanceAnswers, PreviewBrowserStopsAtOnceEvenWhenTheWriteFails) {
  auto& workspace = loaded(options());
  const Allowance browsing = answer("previewBrowser", true);
  vexa::testing::waitFor(workspace.answerAllowance(browsing));
  workspace.failNext = 1;
  auto task = workspace.takeBackAllowance(browsing.key());
  EXPECT_EQ(broker->revoked, QStringList{browsing.key()});
  EXPECT_THROW(vexa::testing::waitFor(std::move(task)), FileSystemError);
  EXPECT_EQ(workspace.allowances().items(), QList<Allowance>{browsing});
  EXPECT_EQ(broker->revalidated, 1);
}

TEST_F(AllowanceAnswers, ReadOnlyStoreRefusesAnswers) {
  Json document = PreferencesDocument().toJson();
  document["schemaVersion"] = 3;
  writeDocument(document);
  auto& workspace = loaded(options());
  EXPECT_THROW(vexa::testing::waitFor(workspace.answerAllowance(answer("agentWrites", true))), StateError);
  EXPECT_TRUE(workspace.allowances().isEmpty());
}
