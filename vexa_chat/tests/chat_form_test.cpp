#include <gtest/gtest.h>

#include "vexa_chat/src/chat/chat_form.h"

using namespace vexa;

namespace {
Json j(const char* text) { return Json::parse(text); }
}  // namespace

TEST(ChatAsk, ReadsClaudeQuestions) {
  const auto asks = ChatAsk::claude(j(R"({"questions": [
      {"question": "Which?", "header": "Pick", "multiSelect": true,
       "options": [{"label": "A", "description": "first"}, {"label": "B"}, {"description": "x"},
                   {"label": "C", "description": 3}]},
      "not a map", {"header": "no question"}]})"));
  ASSERT_EQ(asks.size(), 1);
  const ChatAsk& ask = asks[0];
  EXPECT_EQ(ask.id, "Which?");
  EXPECT_EQ(ask.question, "Which?");
  EXPECT_EQ(ask.header, "Pick");
  EXPECT_TRUE(ask.multiSelect);
  EXPECT_TRUE(ask.isOther);
  EXPECT_FALSE(ask.isSecret);
  EXPECT_EQ(ask.choices, (QList<ChatChoice>{{"A", "first"}, {"B", {}}, {"C", {}}}));
  for (const char* bad : {"[]", "{}", R"({"questions": {}})", "null"}) {
    EXPECT_TRUE(ChatAsk::claude(j(bad)).isEmpty()) << bad;
  }
}

TEST(ChatAsk, ReadsCodexQuestionsAndWhenTypedAnswersCount) {
  const Json input = j(R"({"questions": [
      {"id": "q1", "question": "Free?"},
      {"id": "q2", "question": "Pick?", "options": [{"label": "A"}], "isSecret": true},
      {"id": "q3", "question": "Other?", "options": [{"label": "A"}], "isOther": true},
      {"id": "q4", "question": "Empty?", "options": [], "multiSelect": true},
      {"question": "no id"}]})");
  const auto asks = ChatAsk::codex(input);
  ASSERT_EQ(asks.size(), 4);
  EXPECT_TRUE(asks[0].isOther);
  EXPECT_FALSE(asks[1].isOther);
  EXPECT_TRUE(asks[1].isSecret);
  EXPECT_TRUE(asks[2].isOther);
  EXPECT_TRUE(asks[3].isOther);
  EXPECT_FALSE(asks[3].multiSelect);
  EXPECT_TRUE(ChatAsk::codex(input, true)[1].isOther);
}

TEST(ChatQuestion, CloseAndAnswersMessage) {
  const QList<ChatAsk> asks{{"a", "First?", {}, {}, false, true, false},
                            {"b", "Second?", {}, {}, true, true, false}};
  EXPECT_EQ(ChatQuestion::answersMessage(asks, {{"b", {"X", "Y"}}}),
            "My answers to the questions you asked before the turn was interrupted:\n"
            "\"Second?\"=\"X, Y\"");

  const ChatQuestion open{"q", asks, WallTime{}, {}, {}, "old", true};
  const ChatQuestion closed = open.close(ChatReply::answered, {{"a", {"Z"}}});
  EXPECT_EQ(closed.id, "q");
  EXPECT_EQ(closed.reply, ChatReply::answered);
  EXPECT_EQ(closed.answers.value("a"), QStringList{"Z"});
  EXPECT_FALSE(closed.note.has_value());
  EXPECT_TRUE(closed.reopened);
}

TEST(ChatForm, RecognisesComputerUseRequests) {
  const auto form = [](QString server, QString message) {
    return ChatForm{"f", server, message, WallTime{}, {}, {}, {}, false};
  };
  EXPECT_EQ(form("cua_repl", "Allow Computer Use to use \"Safari\"?").computerUseApp(), "Safari");
  const QString longest(256, u'n');
  EXPECT_EQ(form("cua_repl", "Allow Computer Use to use \"" + longest + "\"?").computerUseApp(),
            longest);
  struct Case {
    ChatForm form;
    const char* why;
  };
  ChatForm withUrl = form("cua_repl", "Allow Computer Use to use \"Safari\"?");
  withUrl.url = "https://example.com";
  ChatForm withField = form("cua_repl", "Allow Computer Use to use \"Safari\"?");
  withField.fields.append(ChatField{.name = "x"});
  for (const Case& c : {
           Case{form("other", "Allow Computer Use to use \"Safari\"?"), "another server"},
           Case{form("cua_repl", "Allow Computer Use to use \"Safari\"? Now"), "text after"},
           Case{form("cua_repl", "Allow Computer Use to use \"Safari\"?\n"), "final newline"},
           Case{form("cua_repl", "Allow Computer Use to use \"" + QString(257, u'n') + "\"?"),
                "257 characters"},
           Case{form("cua_repl", "Allow Computer Use to use \"\"?"), "empty name"},
           Case{form("cua_repl", "Allow Computer Use to use \"a\nb\"?"), "line break"},
           Case{withUrl, "url"},
           Case{withField, "field"},
       }) {
    EXPECT_FALSE(c.form.computerUseApp().has_value()) << c.why;
  }
  const ChatForm closed = withUrl.close(ChatFormAction::decline, true);
  EXPECT_EQ(closed.action, ChatFormAction::decline);
  EXPECT_TRUE(closed.expired);
  EXPECT_EQ(closed.url, withUrl.url);
}

TEST(ChatField, ParsesFlatSchemasInOrder) {
  const auto fields = ChatField::parse(j(R"({"type": "object", "required": ["name", 7, "tags"],
      "properties": {
        "name": {"type": "string", "title": "Name", "minLength": 2, "maxLength": 10.5,
                 "format": "email", "default": "a@b.c"},
        "count": {"type": "integer", "minimum": 1, "maximum": 9, "default": 3},
        "ok": {"type": "boolean", "default": "yes"},
        "color": {"type": "string", "enum": ["red", 5, "blue"], "enumNames": ["Red"]},
        "size": {"type": "string", "oneOf": [{"const": "s", "title": "Small"}, {"const": "m"}, 3]},
        "tags": {"type": "array", "items": {"anyOf": [{"const": "x"}]}, "default": ["x", 1],
                 "maxItems": 2}}})"),
                                       QStringList{"ok", "missing", "count"});
  ASSERT_TRUE(fields.has_value());
  QStringList names;
  for (const auto& f : *fields) names.append(f.name);
  EXPECT_EQ(names, (QStringList{"ok", "count", "name", "color", "size", "tags"}));
  const auto& ok = (*fields)[0];
  EXPECT_EQ(ok.kind, ChatFieldKind::toggle);
  EXPECT_FALSE(ok.initial.has_value());
  const auto& count = (*fields)[1];
  EXPECT_EQ(count.kind, ChatFieldKind::integer);
  EXPECT_EQ(count.initial, Json(3));
  EXPECT_FALSE(count.required);
  const auto& name = (*fields)[2];
  EXPECT_EQ(name.kind, ChatFieldKind::text);
  EXPECT_TRUE(name.required);
  EXPECT_EQ(name.title, "Name");
  EXPECT_EQ(name.format, "email");
  const auto& color = (*fields)[3];
  EXPECT_EQ(color.kind, ChatFieldKind::choice);
  EXPECT_EQ(color.values, (QStringList{"red", "blue"}));
  EXPECT_EQ(color.labels, QStringList{"Red"});
  const auto& size = (*fields)[4];
  EXPECT_EQ(size.values, (QStringList{"s", "m"}));
  EXPECT_EQ(size.labels, (QStringList{"Small", "m"}));
  const auto& tags = (*fields)[5];
  EXPECT_EQ(tags.kind, ChatFieldKind::choices);
  EXPECT_TRUE(tags.required);
  EXPECT_EQ(tags.initial, j(R"(["x"])"));
  EXPECT_EQ(tags.max, Json(2));
}

TEST(ChatField, SchemasThatGiveNoFieldsOrPlainText) {
  for (const char* schema : {
           R"({"properties": {"a": {"type": "string"}, "b": {"type": "array", "items": {"type": "string"}}}})",
           R"({"properties": {"a": {"type": "object"}}})",
           R"({"properties": {"a": {"title": "no type"}}})",
           R"({"properties": {"a": 5}})",
           R"({"properties": []})",
           R"([])",
       }) {
    EXPECT_FALSE(ChatField::parse(j(schema)).has_value()) << schema;
  }
  // A oneOf with a member lacking "const" gives no choices: the property is plain text.
  const auto fields = ChatField::parse(j(R"({"properties": {"a": {"type": "string",
      "oneOf": [{"const": "x"}, {"title": "no const"}]}, "b": {"type": "string", "enum": []}}})"));
  ASSERT_TRUE(fields.has_value());
  EXPECT_EQ((*fields)[0].kind, ChatFieldKind::text);
  EXPECT_EQ((*fields)[1].kind, ChatFieldKind::choice);  // an empty enum still counts
  EXPECT_TRUE((*fields)[1].values.isEmpty());
  EXPECT_TRUE(ChatField::parse(j(R"({"properties": {}})"))->isEmpty());
}

TEST(ChatField, ReadsAnswers) {
  const auto field = [](ChatFieldKind kind, bool required = false) {
    return ChatField{.name = "f", .kind = kind, .required = required};
  };
  ChatField text = field(ChatFieldKind::text);
  text.min = Json(3);
  text.max = Json(5);
  ChatField email = field(ChatFieldKind::text), uri = email, date = email, dateTime = email,
            other = email;
  email.format = "email";
  uri.format = "uri";
  date.format = "date";
  dateTime.format = "date-time";
  other.format = "color";
  ChatField number = field(ChatFieldKind::number);
  number.min = Json(1.5);
  number.max = Json(10);
  ChatField choice = field(ChatFieldKind::choice);
  choice.values = {"a", "b"};
  ChatField choices = field(ChatFieldKind::choices);
  choices.values = {"a", "b", "c"};
  choices.min = Json(1);
  choices.max = Json(2);

  using R = ChatField::Reading;
  const auto error = [](const char* e) { return R{QString(e), std::nullopt}; };
  const auto value = [](Json v) { return R{std::nullopt, std::move(v)}; };
  struct Case {
    ChatField field;
    Json answer;
    R expected;
  };
  const Case cases[] = {
      {field(ChatFieldKind::integer), "  ", R{}},
      {field(ChatFieldKind::integer), nullptr, R{}},
      {field(ChatFieldKind::integer, true), nullptr, error("Required")},
      {field(ChatFieldKind::choices, true), Json::array(), error("Required")},
      {field(ChatFieldKind::integer), "4.5", error("Enter a whole number")},
      {field(ChatFieldKind::integer), " 42 ", value(42)},
      {number, "abc", error("Enter a number")},
      {number, "nan", error("Enter a number")},
      {number, "1", error("At least 1.5")},
      {number, "11", error("At most 10")},
      {number, "2.25", value(2.25)},
      {number, "7", value(7)},
      {text, "ab", error("At least 3 characters")},
      {text, "abcdef", error("At most 5 characters")},
      {text, " abc ", value(" abc ")},
      {email, "me@example.org", value("me@example.org")},
      {email, "me@example", error("Not a valid email")},
      {email, "m e@example.org", error("Not a valid email")},
      {email, "a@b@c.d", error("Not a valid email")},
      {uri, "https://example.org/x", value("https://example.org/x")},
      {uri, "no scheme", error("Not a valid uri")},
      {date, "2024-02-29", value("2024-02-29")},
      {date, "2023-02-29", error("Not a valid date")},
      {date, "2024-2-9", error("Not a valid date")},
      {dateTime, "2024-02-29T10:20:30Z", value("2024-02-29T10:20:30Z")},
      {dateTime, "yesterday", error("Not a valid date-time")},
      {other, "whatever", value("whatever")},
      {field(ChatFieldKind::toggle), false, value(false)},
      {field(ChatFieldKind::toggle), "yes", error("Choose yes or no")},
      {choice, "b", value("b")},
      {choice, "z", error("Choose one")},
      {choices, Json::parse(R"(["a", "b", "c"])"), error("Choose at most 2")},
      {choices, Json::parse(R"(["a", "zz"])"), value(Json::parse(R"(["a"])"))},
      {choices, Json::parse(R"(["zz"])"), error("Choose at least 1")},
      {choices, "a", error("Choose at least 1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    EXPECT_EQ(c.field.read(c.answer), c.expected)
        << toStored(c.field.kind).toStdString() << " " << c.answer.dump();
  }
}

TEST(ChatField, ReadAllSortsValuesAndErrors) {
  const QList<ChatField> fields{
      ChatField{.name = "a", .kind = ChatFieldKind::text, .required = true},
      ChatField{.name = "b", .kind = ChatFieldKind::integer},
      ChatField{.name = "c", .kind = ChatFieldKind::toggle},
  };
  const auto readings = ChatField::readAll(fields, Json::parse(R"({"b": "x", "c": true})"));
  EXPECT_EQ(readings.values, Json::parse(R"({"c": true})"));
  EXPECT_EQ(readings.errors, (QMap<QString, QString>{{"a", "Required"}, {"b", "Enter a whole number"}}));
}
