#pragma once

// What agents ask the user: questions with offered choices, and the forms MCP servers request.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/chat/chat_enums.h"

namespace vexa {

struct ChatChoice {
  QString label;
  std::optional<QString> description;

  bool operator==(const ChatChoice&) const = default;
};

struct ChatAsk {
  QString id;
  QString question;
  std::optional<QString> header;
  QList<ChatChoice> choices;
  bool multiSelect = false;
  bool isOther = false;   // a typed answer is accepted besides the choices
  bool isSecret = false;  // kept out of the answers sent to other devices

  bool operator==(const ChatAsk&) const = default;

  // A Claude Code question-tool input; the question text is its own id.
  static QList<ChatAsk> claude(const Json& input);
  // A Codex user-input request.
  static QList<ChatAsk> codex(const Json& input, bool anyWords = false);
};

// Answers by ask id: the chosen labels or the typed text.
using ChatAnswers = QMap<QString, QStringList>;

// A question card (a chat entry).
struct ChatQuestion {
  QString id;
  QList<ChatAsk> asks;
  WallTime time;
  std::optional<ChatReply> reply;  // absent while open
  ChatAnswers answers;
  std::optional<QString> note;
  bool reopened = false;  // opened again after its turn had ended

  bool operator==(const ChatQuestion&) const = default;

  ChatQuestion close(ChatReply reply, ChatAnswers answers = {},
                     std::optional<QString> note = std::nullopt) const;
  // The one message that carries answers given after the turn was interrupted.
  static QString answersMessage(const QList<ChatAsk>& asks, const ChatAnswers& answers);
};

// One field of a form, read from a flat schema; it also checks the user's answer.
struct ChatField {
  QString name;
  ChatFieldKind kind = ChatFieldKind::text;
  std::optional<QString> title;
  std::optional<QString> description;
  bool required = false;
  QStringList values;  // allowed values of a choice field
  QStringList labels;  // their display names by position; may be shorter
  std::optional<Json> initial;
  // Bounds as the schema gave them (messages write them the same way).
  std::optional<Json> min;
  std::optional<Json> max;
  std::optional<QString> format;

  bool operator==(const ChatField&) const = default;

  struct Reading {
    std::optional<QString> error;
    std::optional<Json> value;
    bool operator==(const Reading&) const = default;
  };
  struct Readings {
    Json values = Json::object();  // field name -> value, in field order
    QMap<QString, QString> errors;
  };

  // Absent when some property cannot be shown as a field.
  static std::optional<QList<ChatField>> parse(const Json& schema,
                                               const std::optional<QStringList>& order = {});
  // An absent answer is passed as a JSON null.
  Reading read(const Json& value) const;
  // answers: an object of answers by field name.
  static Readings readAll(const QList<ChatField>& fields, const Json& answers);
};

// A form an MCP server requests through the agent (a chat entry).
struct ChatForm {
  QString id;
  QString server;
  QString message;
  WallTime time;
  QList<ChatField> fields;  // empty for a link form or a bare confirmation
  std::optional<QString> url;
  std::optional<ChatFormAction> action;  // absent while open
  bool expired = false;

  bool operator==(const ChatForm&) const = default;

  ChatForm close(std::optional<ChatFormAction> action, bool expired = false) const;
  // The application a computer-use request names, or absent when this is no such request.
  std::optional<QString> computerUseApp() const;
};

}  // namespace vexa
