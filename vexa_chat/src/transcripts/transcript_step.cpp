#include "vexa_chat/src/transcripts/transcript_step.h"

#include "vexa_chat/src/transcripts/transcript_item.h"

namespace vexa {

namespace {

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

int lineCount(const Json* value) {
  if (!value || !value->is_string()) return 0;
  const std::string& text = value->get_ref<const std::string&>();
  if (text.empty()) return 0;
  return int(std::count(text.begin(), text.end(), '\n')) + 1;
}

std::optional<QString> filledText(const Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  const QString text = fromStd(value->get<std::string>());
  if (text.trimmed().isEmpty()) return std::nullopt;
  return text;
}

// Trimmed text cut to `limit` characters with "…" in place of the last one kept.
std::optional<QString> shortened(const Json* value, qsizetype limit) {
  if (!value || !value->is_string()) return std::nullopt;
  const QString text = fromStd(value->get<std::string>()).trimmed();
  if (text.isEmpty()) return std::nullopt;
  if (text.size() > limit) return text.left(limit - 1) + QStringLiteral("…");
  return text;
}

bool isPlanTool(const QString& tool) {
  return tool == QStringLiteral("TodoWrite") || tool == QStringLiteral("mcp__ccd_turn__update_plan") ||
         tool == QStringLiteral("update_plan");
}

const QString kWrapUp = QStringLiteral("mcp__ccd_turn__wrap_up");

}  // namespace

std::optional<QByteArray> TranscriptItem::imageOf(const Json& value, qsizetype maxBytes) {
  QByteArray encoded;
  if (value.is_object() && member(value, "type") && *member(value, "type") == Json("base64") &&
      member(value, "data") && member(value, "data")->is_string()) {
    encoded = QByteArray::fromStdString(member(value, "data")->get<std::string>());
  } else if (value.is_string() && value.get_ref<const std::string&>().rfind("data:image/", 0) == 0) {
    const std::string& text = value.get_ref<const std::string&>();
    encoded = QByteArray::fromStdString(text.substr(text.find(',') + 1));
  } else {
    return std::nullopt;
  }
  if (encoded.size() / 4 * 3 > maxBytes) return std::nullopt;
  const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return *decoded;
}

std::optional<ChatNextStep> ChatNextStep::read(const QString& tool, const Json& input) {
  if (tool != kWrapUp || !input.is_object()) return std::nullopt;
  ChatNextStep next;
  next.recap = shortened(member(input, "recap"), 4000).value_or(QString());
  next.ask = shortened(member(input, "ask"), 600).value_or(QString());
  if (const Json* actions = member(input, "actions"); actions && actions->is_array()) {
    for (const Json& action : *actions) {
      if (next.replies.size() == 4) break;
      if (const std::optional<QString> label = shortened(member(action, "label"), 80)) {
        next.replies << *label;
      }
    }
  }
  if (next.recap.isEmpty() && next.ask.isEmpty() && next.replies.isEmpty()) return std::nullopt;
  return next;
}

std::optional<TranscriptStep> TranscriptStep::of(const QString& tool, const Json& input) {
  if (!input.is_object()) return std::nullopt;
  TranscriptStep step;
  if (tool == QStringLiteral("Edit")) {
    step.added = lineCount(member(input, "new_string"));
    step.removed = lineCount(member(input, "old_string"));
  } else if (tool == QStringLiteral("MultiEdit")) {
    if (const Json* edits = member(input, "edits"); edits && edits->is_array()) {
      for (const Json& edit : *edits) {
        step.added += lineCount(member(edit, "new_string"));
        step.removed += lineCount(member(edit, "old_string"));
      }
    }
  } else if (tool == QStringLiteral("Write")) {
    step.added = lineCount(member(input, "content"));
  } else if (tool == QStringLiteral("NotebookEdit")) {
    step.added = lineCount(member(input, "new_source"));
  }

  std::optional<QString> command;
  const Json* commandValue = member(input, "command");
  if (!commandValue) commandValue = member(input, "cmd");
  if (commandValue && commandValue->is_string()) {
    command = fromStd(commandValue->get<std::string>());
  } else if (commandValue && commandValue->is_array()) {
    QStringList words;
    bool texts = true;
    for (const Json& word : *commandValue) {
      if (!word.is_string()) {
        texts = false;
        break;
      }
      words << fromStd(word.get<std::string>());
    }
    if (texts) command = words.join(u' ');
  }

  if (tool == QStringLiteral("SendUserFile")) {
    if (const Json* files = member(input, "files"); files && files->is_array()) {
      for (const Json& file : *files) {
        if (file.is_string()) step.files << fromStd(file.get<std::string>());
      }
    }
  }
  std::optional<QString> description = filledText(member(input, "description"));
  if (!description) description = filledText(member(input, "caption"));

  if (isPlanTool(tool)) step.plan = ChatPlan::stepsOf(input);
  if (tool == kWrapUp) {
    step.planMove = Json{{"finish", true}};
  } else if (isPlanTool(tool) && step.plan.isEmpty()) {
    const Json* done = member(input, "done");
    const Json* start = member(input, "start");
    const Json* advance = member(input, "advance");
    if (done || start || advance) {
      Json move = Json::object();
      if (done) move["done"] = *done;
      if (start) move["start"] = *start;
      if (advance) move["advance"] = *advance;
      step.planMove = move;
    }
  }
  const std::optional<QString> proposal = ChatProposal::of(tool, input);
  std::optional<QString> message;
  if (tool == QStringLiteral("SendMessage")) message = filledText(member(input, "message"));
  if (tool == QStringLiteral("AskUserQuestion")) {
    step.asks = ChatAsk::claude(input);
  } else if (tool == QStringLiteral("request_user_input")) {
    step.asks = ChatAsk::codex(input, true);
  }

  if (!description && !message && step.asks.isEmpty() && !command && step.added == 0 &&
      step.removed == 0 && step.files.isEmpty() && step.plan.isEmpty() && !step.planMove &&
      !proposal) {
    return std::nullopt;
  }
  step.nextStep = ChatNextStep::read(tool, input);
  if (description) step.description = TranscriptItem::cutLine(*description);
  if (command) step.command = TranscriptItem::cut(*command);
  if (proposal) {
    step.proposal = TranscriptItem::cut(*proposal, 64000);
    step.proposalFile = ChatProposal::fileOf(tool, input);
  }
  if (message) step.message = TranscriptItem::cut(*message);
  return step;
}

std::optional<QList<ChatPlanStep>> TranscriptStep::planOf(
    const QList<TranscriptItem>& items, const std::optional<QList<ChatPlanStep>>& base) {
  std::optional<QList<ChatPlanStep>> plan = base;
  for (const TranscriptItem& item : items) {
    if (!item.step) continue;
    if (!item.step->plan.isEmpty()) {
      plan = item.step->plan;
    } else if (item.step->planMove && plan) {
      plan = ChatPlan::advance(*plan, *item.step->planMove);
    }
  }
  return plan;
}

TranscriptMetrics TranscriptMetrics::followedBy(const TranscriptMetrics& next) const {
  TranscriptMetrics out;
  out.model = next.model ? next.model : model;
  if (next.model) {
    out.effort = next.effort;
    out.fast = next.fast;
  } else {
    out.effort = next.effort ? next.effort : effort;
    out.fast = next.fast ? next.fast : fast;
  }
  out.context = next.context ? next.context : context;
  out.inputTokens = next.inputTokens ? next.inputTokens : inputTokens;
  out.timestamp = next.timestamp ? next.timestamp : timestamp;
  return out;
}

}  // namespace vexa
