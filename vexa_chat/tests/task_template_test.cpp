#include <gtest/gtest.h>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/chat/task_template.h"

using namespace vexa;

namespace {

TaskTemplate user(const QString& id) {
  TaskTemplate t;
  t.id = id;
  t.title = "Mine " + id;
  t.body = "Do <this>";
  return t;
}

}  // namespace

TEST(TaskTemplate, BuiltinsStoreAsTheirIdsUntilEdited) {
  ASSERT_EQ(TaskTemplate::defaults().size(), 13);
  for (const TaskTemplate& t : TaskTemplate::defaults()) {
    SCOPED_TRACE(t.id.toStdString());
    EXPECT_EQ(t.problem(), std::nullopt);
    EXPECT_EQ(t.toJson(), Json({{"id", t.id.toStdString()}}));
  }
  const TaskTemplate fix = TaskTemplate::fromJson(Json{{"id", "builtin:fixTests"}});
  EXPECT_EQ(fix.title, "Fix failing tests");
  EXPECT_EQ(fix.rule, TaskTemplateRule::leaveUncommitted);
  EXPECT_TRUE(TaskTemplate::fromJson(Json{{"id", "builtin:fixTests"}, {"hidden", true}}).hidden);

  TaskTemplate same = fix;
  same.title = fix.title;
  EXPECT_FALSE(same.edited());
  same.thisWorktree = true;
  EXPECT_TRUE(same.edited());
  const Json stored = same.toJson();
  EXPECT_EQ(stored["thisWorktree"], true);
  EXPECT_EQ(TaskTemplate::fromJson(stored), same);
  EXPECT_EQ(same.restored(), fix);
}

TEST(TaskTemplate, ReadsAndRejects) {
  struct Case {
    Json value;
    const char* message;
  };
  const Case cases[] = {
      {Json{{"id", 3}}, "Invalid task template"},
      {Json{{"id", ""}}, "Invalid task template ID"},
      {Json{{"id", "builtin:fixTests"}, {"hidden", "yes"}}, "Invalid hidden flag"},
      {Json{{"id", "builtin:nothing"}}, "Unknown built-in task template"},
      {Json{{"id", "u"}, {"title", "T"}, {"body", "B"}}, "Invalid task template"},
      {Json{{"id", "u"}, {"title", "T"}, {"body", std::string(16385, 'b')}, {"rule", "none"}},
       "Keep the task to 16 KiB."},
      {Json{{"id", "u"}, {"title", std::string("a\0b", 3)}, {"body", "B"}, {"rule", "none"}},
       "The template contains a null character."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      TaskTemplate::fromJson(c.value);
      ADD_FAILURE() << "read";
    } catch (const FormatError& error) {
      EXPECT_EQ(error.message(), c.message);
    }
  }
  EXPECT_EQ(TaskTemplate::fromJson(Json{{"id", "u"}, {"title", "T"}, {"body", std::string(16384, 'b')},
                                        {"rule", "none"}}).body.size(), 16384);
}

TEST(TaskTemplate, ListsKeepUnreadableEntries) {
  EXPECT_EQ(TaskTemplate::decode(std::nullopt).templates.size(), 13);
  EXPECT_THROW(TaskTemplate::decode(Json::object()), FormatError);

  const Json newer = Json{{"id", "builtin:fixTests"}, {"hidden", "soon"}};
  Json stored = Json::array({user("a").toJson(), newer, user("a").toJson()});
  const TaskTemplate::Stored read = TaskTemplate::decode(stored);
  EXPECT_EQ(read.templates.size(), 1 + 13);
  EXPECT_EQ(read.kept, QList<Json>({newer, user("a").toJson()}));
  const Json saved = TaskTemplate::encode(read.templates, read.kept);
  EXPECT_EQ(saved[0], user("a").toJson());
  EXPECT_EQ(saved[14], newer);

  QList<TaskTemplate> many = TaskTemplate::defaults();
  for (int i = 0; i < 90; ++i) many << user(QString::number(i));
  try {
    TaskTemplate::encode(many, {});
    FAIL();
  } catch (const ArgumentError& error) {
    EXPECT_EQ(error.message(), "vexa keeps at most 100 task templates.");
  }
  TaskTemplate unnamed = user("x");
  unnamed.title = " ";
  EXPECT_THROW(TaskTemplate::encode({user("x"), user("x")}, {}), ArgumentError);
  try {
    TaskTemplate::encode({unnamed}, {});
  } catch (const ArgumentError& error) {
    EXPECT_EQ(error.message(), "“ ”: Name the template.");
  }
}

TEST(TaskTemplate, ComposesTheTaskText) {
  TaskTemplate plain = user("p");
  plain.rule = TaskTemplateRule::none;
  EXPECT_EQ(plain.prompt(), "Do <this>");
  TaskTemplate review = TaskTemplate::of(AgentTaskTemplate::reviewChanges);
  EXPECT_EQ(review.prompt(), review.body + "\n\n" + *instruction(TaskTemplateRule::readOnly));

  const TaskTemplate investigate = TaskTemplate::of(AgentTaskTemplate::investigate);
  const auto place = investigate.placeholder();
  ASSERT_TRUE(place);
  EXPECT_EQ(investigate.prompt().mid(place->first, place->second - place->first),
            "<what goes wrong, when, and how to reproduce it>");
  EXPECT_EQ(TaskTemplate::of(AgentTaskTemplate::fixTests).placeholder(), std::nullopt);

  EXPECT_EQ(plain.compose("  "), "Do <this>");
  const QString first = review.compose("and the docs");
  EXPECT_EQ(first, review.prompt() + "\n\nand the docs");
  EXPECT_EQ(plain.compose(first, review.prompt()), "Do <this>\n\nand the docs");

  EXPECT_TRUE(review.opens("  Review the uncommitted changes in this worktree, please"));
  EXPECT_FALSE(review.opens("Look at the uncommitted changes"));
}
