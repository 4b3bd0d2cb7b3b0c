#include "vexa_chat/src/chat/chat_form.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>
#include <cmath>

namespace vexa {

namespace {

std::optional<QString> textAt(const Json& map, const char* key) {
  if (!map.is_object()) return std::nullopt;
  auto it = map.find(key);
  if (it == map.end() || !it->is_string()) return std::nullopt;
  return fromStd(it->get<std::string>());
}

bool isTrue(const Json& map, const char* key) {
  if (!map.is_object()) return false;
  auto it = map.find(key);
  return it != map.end() && it->is_boolean() && it->get<bool>();
}

const Json* memberAt(const Json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

QList<ChatChoice> choicesOf(const Json& question) {
  QList<ChatChoice> choices;
  const Json* options = memberAt(question, "options");
  if (!options || !options->is_array()) return choices;
  for (const Json& option : *options) {
    auto label = textAt(option, "label");
    if (!label) continue;
    choices.append({*label, textAt(option, "description")});
  }
  return choices;
}

template <typename Make>
QList<ChatAsk> walkQuestions(const Json& input, Make make) {
  QList<ChatAsk> asks;
  const Json* questions = memberAt(input, "questions");
  if (!questions || !questions->is_array()) return asks;
  for (const Json& question : *questions) {
    if (!question.is_object()) continue;
    if (auto ask = make(question)) asks.append(*ask);
  }
  return asks;
}

}  // namespace

QList<ChatAsk> ChatAsk::claude(const Json& input) {
  return walkQuestions(input, [](const Json& q) -> std::optional<ChatAsk> {
    auto text = textAt(q, "question");
    if (!text) return std::nullopt;
    return ChatAsk{*text, *text, textAt(q, "header"), choicesOf(q), isTrue(q, "multiSelect"),
                   true, false};
  });
}

QList<ChatAsk> ChatAsk::codex(const Json& input, bool anyWords) {
  return walkQuestions(input, [anyWords](const Json& q) -> std::optional<ChatAsk> {
    auto id = textAt(q, "id");
    auto text = textAt(q, "question");
    if (!id || !text) return std::nullopt;
    const Json* options = memberAt(q, "options");
    const bool noOptions = !options || !options->is_array() || options->empty();
    return ChatAsk{*id, *text, textAt(q, "header"), choicesOf(q), false,
                   anyWords || isTrue(q, "isOther") || noOptions, isTrue(q, "isSecret")};
  });
}

ChatQuestion ChatQuestion::close(ChatReply reply, ChatAnswers answers,
                                 std::optional<QString> note) const {
  return ChatQuestion{id, asks, time, reply, std::move(answers), std::move(note), reopened};
}

QString ChatQuestion::answersMessage(const QList<ChatAsk>& asks, const ChatAnswers& answers) {
  QStringList lines{QStringLiteral(
      "My answers to the questions you asked before the turn was interrupted:")};
  for (const ChatAsk& ask : asks) {
    auto it = answers.constFind(ask.id);
    if (it == answers.constEnd()) continue;
    lines.append(u'"' + ask.question + QStringLiteral("\"=\"") + it->join(QStringLiteral(", ")) +
                 u'"');
  }
  return lines.join(u'\n');
}

ChatForm ChatForm::close(std::optional<ChatFormAction> newAction, bool nowExpired) const {
  return ChatForm{id, server, message, time, fields, url, newAction, nowExpired};
}

std::optional<QString> ChatForm::computerUseApp() const {
  if (server != u"cua_repl" || url || !fields.isEmpty()) return std::nullopt;
  // The length bound is checked in UTF-16 units, outside the pattern.
  static const QRegularExpression pattern(
      QStringLiteral("\\AAllow Computer Use to use \"([^\"\\r\\n]+)\"\\?\\z"));
  const auto match = pattern.match(message);
  if (!match.hasMatch()) return std::nullopt;
  const QString name = match.captured(1);
  if (name.size() > 256) return std::nullopt;
  return name;
}

// ---- fields ----

namespace {

struct Choices {
  QStringList values;
  QStringList labels;
};

QStringList textsOf(const Json* list) {
  QStringList texts;
  if (!list || !list->is_array()) return texts;
  for (const Json& item : *list) {
    if (item.is_string()) texts.append(fromStd(item.get<std::string>()));
  }
  return texts;
}

std::optional<Choices> choicesOfSchema(const Json& map) {
  if (const Json* values = memberAt(map, "enum"); values && values->is_array()) {
    return Choices{textsOf(values), textsOf(memberAt(map, "enumNames"))};
  }
  const Json* list = memberAt(map, "oneOf");
  if (!list) list = memberAt(map, "anyOf");
  if (!list || !list->is_array()) return std::nullopt;
  Choices choices;
  for (const Json& element : *list) {
    if (!element.is_object()) continue;
    auto value = textAt(element, "const");
    if (!value) return std::nullopt;
    choices.values.append(*value);
    choices.labels.append(textAt(element, "title").value_or(*value));
  }
  if (choices.values.isEmpty()) return std::nullopt;
  return choices;
}

std::optional<Json> numberAt(const Json& map, const char* key) {
  const Json* value = memberAt(map, key);
  if (!value || !value->is_number()) return std::nullopt;
  return *value;
}

std::optional<ChatField> fieldOf(const QString& name, const Json& property, bool required) {
  if (!property.is_object()) return std::nullopt;
  ChatField field;
  field.name = name;
  field.title = textAt(property, "title");
  field.description = textAt(property, "description");
  field.required = required;
  const auto type = textAt(property, "type");
  if (!type) return std::nullopt;
  const Json* fallback = memberAt(property, "default");
  if (*type == u"string") {
    if (auto choices = choicesOfSchema(property)) {
      field.kind = ChatFieldKind::choice;
      field.values = choices->values;
      field.labels = choices->labels;
    } else {
      field.kind = ChatFieldKind::text;
      field.min = numberAt(property, "minLength");
      field.max = numberAt(property, "maxLength");
      field.format = textAt(property, "format");
    }
    if (fallback && fallback->is_string()) field.initial = *fallback;
  } else if (*type == u"number" || *type == u"integer") {
    field.kind = *type == u"number" ? ChatFieldKind::number : ChatFieldKind::integer;
    field.initial = numberAt(property, "default");
    field.min = numberAt(property, "minimum");
    field.max = numberAt(property, "maximum");
  } else if (*type == u"boolean") {
    field.kind = ChatFieldKind::toggle;
    if (fallback && fallback->is_boolean()) field.initial = *fallback;
  } else if (*type == u"array") {
    const Json* items = memberAt(property, "items");
    auto choices = items && items->is_object() ? choicesOfSchema(*items) : std::nullopt;
    if (!choices) return std::nullopt;
    field.kind = ChatFieldKind::choices;
    field.values = choices->values;
    field.labels = choices->labels;
    if (fallback && fallback->is_array()) {
      Json texts = Json::array();
      for (const Json& item : *fallback) {
        if (item.is_string()) texts.push_back(item);
      }
      field.initial = texts;
    }
    field.min = numberAt(property, "minItems");
    field.max = numberAt(property, "maxItems");
  } else {
    return std::nullopt;
  }
  return field;
}

QString numberText(const Json& number) { return fromStd(number.dump()); }

double numberOf(const Json& number) { return number.get<double>(); }

bool isEmptyAnswer(const Json& value) {
  if (value.is_null()) return true;
  if (value.is_string()) return fromStd(value.get<std::string>()).trimmed().isEmpty();
  if (value.is_array()) return value.empty();
  return false;
}

QString asText(const Json& value) {
  if (value.is_string()) return fromStd(value.get<std::string>());
  return fromStd(value.dump());
}

bool isEmail(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("\\A[^\\s@]+@[^\\s@]+\\.[^\\s@]+\\z"));
  return pattern.match(text).hasMatch();
}

bool isUri(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  return url.isValid() && !url.scheme().isEmpty();
}

bool isDate(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("\\A[0-9]{4}-[0-9]{2}-[0-9]{2}\\z"));
  return pattern.match(text).hasMatch() && QDate::fromString(text, Qt::ISODate).isValid();
}

bool isDateTime(const QString& text) {
  return QDateTime::fromString(text, Qt::ISODateWithMs).isValid();
}

}  // namespace

std::optional<QList<ChatField>> ChatField::parse(const Json& schema,
                                                 const std::optional<QStringList>& order) {
  const Json* properties = memberAt(schema, "properties");
  if (!properties || !properties->is_object()) return std::nullopt;
  const QStringList required = textsOf(memberAt(schema, "required"));

  QStringList names;
  if (order) {
    for (const QString& name : *order) {
      if (properties->contains(toStd(name)) && !names.contains(name)) names.append(name);
    }
  }
  for (auto it = properties->begin(); it != properties->end(); ++it) {
    const QString name = fromStd(it.key());
    if (!names.contains(name)) names.append(name);
  }

  QList<ChatField> fields;
  for (const QString& name : names) {
    auto field = fieldOf(name, properties->at(toStd(name)), required.contains(name));
    if (!field) return std::nullopt;
    fields.append(*field);
  }
  return fields;
}

ChatField::Reading ChatField::read(const Json& value) const {
  const auto fail = [](QString error) { return Reading{std::move(error), std::nullopt}; };
  if (isEmptyAnswer(value)) {
    if (required) return fail(QStringLiteral("Required"));
    return {};
  }
  switch (kind) {
    case ChatFieldKind::text: {
      const QString text = asText(value);
      if (min && text.size() < numberOf(*min)) {
        return fail(QStringLiteral("At least ") + numberText(*min) + QStringLiteral(" characters"));
      }
      if (max && text.size() > numberOf(*max)) {
        return fail(QStringLiteral("At most ") + numberText(*max) + QStringLiteral(" characters"));
      }
      if (format) {
        bool ok = true;
        if (*format == u"email") ok = isEmail(text);
        else if (*format == u"uri") ok = isUri(text);
        else if (*format == u"date") ok = isDate(text);
        else if (*format == u"date-time") ok = isDateTime(text);
        if (!ok) return fail(QStringLiteral("Not a valid ") + *format);
      }
      return {std::nullopt, Json(toStd(text))};
    }
    case ChatFieldKind::number:
    case ChatFieldKind::integer: {
      const QString text = asText(value).trimmed();
      Json number;
      bool ok = false;
      const long long whole = text.toLongLong(&ok);
      if (ok) {
        number = whole;
      } else if (kind == ChatFieldKind::number) {
        const double fraction = text.toDouble(&ok);
        ok = ok && std::isfinite(fraction);
        if (ok) number = fraction;
      }
      if (!ok) {
        return fail(kind == ChatFieldKind::number ? QStringLiteral("Enter a number")
                                                  : QStringLiteral("Enter a whole number"));
      }
      if (min && numberOf(number) < numberOf(*min)) {
        return fail(QStringLiteral("At least ") + numberText(*min));
      }
      if (max && numberOf(number) > numberOf(*max)) {
        return fail(QStringLiteral("At most ") + numberText(*max));
      }
      return {std::nullopt, number};
    }
    case ChatFieldKind::toggle:
      if (value.is_boolean()) return {std::nullopt, value};
      return fail(QStringLiteral("Choose yes or no"));
    case ChatFieldKind::choice:
      if (value.is_string() && values.contains(fromStd(value.get<std::string>()))) {
        return {std::nullopt, value};
      }
      return fail(QStringLiteral("Choose one"));
    case ChatFieldKind::choices: {
      Json kept = Json::array();
      if (value.is_array()) {
        for (const Json& item : value) {
          if (item.is_string() && values.contains(fromStd(item.get<std::string>()))) {
            kept.push_back(item);
          }
        }
      }
      const auto count = static_cast<double>(kept.size());
      if (min && count < numberOf(*min)) {
        return fail(QStringLiteral("Choose at least ") + numberText(*min));
      }
      if (max && count > numberOf(*max)) {
        return fail(QStringLiteral("Choose at most ") + numberText(*max));
      }
      return {std::nullopt, kept};
    }
  }
  return {};
}

ChatField::Readings ChatField::readAll(const QList<ChatField>& fields, const Json& answers) {
  Readings readings;
  for (const ChatField& field : fields) {
    const Json* answer = memberAt(answers, toStd(field.name).c_str());
    const Reading reading = field.read(answer ? *answer : Json());
    if (reading.error) readings.errors.insert(field.name, *reading.error);
    else if (reading.value) readings.values[toStd(field.name)] = *reading.value;
  }
  return readings;
}

}  // namespace vexa
