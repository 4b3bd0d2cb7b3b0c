#include "vexa_chat/src/chat/chat_entry.h"

#include <QRegularExpression>

namespace vexa {

namespace {

const Json* memberAt(const Json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  auto it = map.find(key);
  return it == map.end() || it->is_null() ? nullptr : &*it;
}

QString textOf(const Json& value) {
  return value.is_string() ? fromStd(value.get<std::string>()) : fromStd(value.dump());
}

QString withoutTrailingSpace(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  return text.left(end);
}

const QChar kEllipsis(0x2026);

}  // namespace

// ---- entries ----

ChatText ChatText::copy(const ChatTextChange& change) const {
  ChatText next = *this;
  if (change.delivery) next.delivery = *change.delivery;
  if (change.deliveryUncertain) next.deliveryUncertain = *change.deliveryUncertain;
  if (change.delivery && *change.delivery != ChatDelivery::failed) {
    next.failure.reset();
  } else if (change.failure) {
    next.failure = change.failure;
  }
  if (change.queued) next.queued = *change.queued;
  if (change.held) next.held = *change.held;
  if (!next.queued) next.held = false;
  if (change.streaming) next.streaming = *change.streaming;
  if (change.text) next.text = *change.text;
  return next;
}

ChatTool ChatTool::copy(std::optional<QList<QByteArray>> newImages,
                        std::optional<QString> newOutput,
                        std::optional<ChatToolStatus> newStatus) const {
  ChatTool next = *this;
  if (newImages) next.images = std::move(*newImages);
  if (newOutput) next.output = std::move(*newOutput);
  if (newStatus) next.status = *newStatus;
  return next;
}

ChatApproval ChatApproval::decide(ChatDecision newDecision, std::optional<QString> newAnswer) const {
  ChatApproval next = *this;
  next.decision = newDecision;
  next.answer = std::move(newAnswer);
  return next;
}

int ChatPlan::done() const {
  return static_cast<int>(std::count_if(steps.begin(), steps.end(), [](const ChatPlanStep& s) {
    return s.status == ChatStepStatus::completed;
  }));
}

QList<ChatPlanStep> ChatPlan::stepsOf(const Json& input) {
  QList<ChatPlanStep> steps;
  const Json* list = memberAt(input, "todos");
  if (!list) list = memberAt(input, "items");
  if (!list) list = memberAt(input, "plan");
  if (!list || !list->is_array()) return steps;
  for (const Json& item : *list) {
    if (!item.is_object()) continue;
    const Json* text = memberAt(item, "content");
    if (!text) text = memberAt(item, "step");
    const Json* status = memberAt(item, "status");
    ChatStepStatus state = ChatStepStatus::pending;
    if (status && status->is_string()) {
      const std::string word = status->get<std::string>();
      if (word == "completed") state = ChatStepStatus::completed;
      else if (word == "in_progress") state = ChatStepStatus::inProgress;
    }
    steps.append({text ? textOf(*text) : QString(), state});
  }
  return steps;
}

QList<ChatPlanStep> ChatPlan::advance(const QList<ChatPlanStep>& steps, const Json& input) {
  if (!input.is_object()) return steps;
  QList<ChatPlanStep> next = steps;
  if (const Json* finish = memberAt(input, "finish"); finish && *finish == Json(true)) {
    for (ChatPlanStep& step : next) step.status = ChatStepStatus::completed;
    return next;
  }
  QSet<long long> finished;
  if (const Json* done = memberAt(input, "done"); done && done->is_array()) {
    for (const Json& number : *done) {
      if (number.is_number_integer()) finished.insert(number.get<long long>());
    }
  }
  std::optional<long long> start;
  if (const Json* given = memberAt(input, "start"); given && given->is_number_integer()) {
    start = given->get<long long>();
  }
  if (const Json* advance = memberAt(input, "advance"); advance && *advance == Json(true)) {
    qsizetype from = 0;
    for (qsizetype i = 0; i < steps.size(); ++i) {
      if (steps[i].status == ChatStepStatus::inProgress) {
        finished.insert(i + 1);
        from = i + 1;
        break;
      }
    }
    if (!start) {
      for (qsizetype i = from; i < steps.size(); ++i) {
        if (steps[i].status == ChatStepStatus::pending) {
          start = i + 1;
          break;
        }
      }
    }
  }
  for (qsizetype i = 0; i < next.size(); ++i) {
    const long long number = i + 1;
    if (finished.contains(number)) next[i].status = ChatStepStatus::completed;
    else if (start == number) next[i].status = ChatStepStatus::inProgress;
  }
  return next;
}

namespace {
std::optional<QString> planText(const QString& toolName, const Json& input, const char* key) {
  if (toolName != u"ExitPlanMode") return std::nullopt;
  const Json* value = memberAt(input, key);
  if (!value || !value->is_string()) return std::nullopt;
  const QString text = fromStd(value->get<std::string>()).trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text;
}
}  // namespace

std::optional<QString> ChatProposal::of(const QString& toolName, const Json& input) {
  return planText(toolName, input, "plan");
}

std::optional<QString> ChatProposal::fileOf(const QString& toolName, const Json& input) {
  return planText(toolName, input, "planFilePath");
}

std::optional<QString> ChatProposal::title() const {
  QStringList lines;
  for (const QString& line : text.split(u'\n')) {
    const QString trimmed = line.trimmed();
    if (!trimmed.isEmpty()) lines.append(trimmed);
  }
  if (lines.isEmpty()) return std::nullopt;
  QString line = lines.first();
  for (const QString& candidate : lines) {
    if (candidate.startsWith(u'#')) {
      line = candidate;
      break;
    }
  }
  static const QRegularExpression heading(QStringLiteral("\\A#+\\s*"));
  static const QRegularExpression marks(QStringLiteral("[*_`]"));
  line.remove(heading);
  line.remove(marks);
  line = line.trimmed();
  if (line.isEmpty()) return std::nullopt;
  if (line.size() > 160) return line.left(160) + kEllipsis;
  return line;
}

// ---- records ----

std::optional<ChatPlanComment> ChatPlanComment::of(const QString& quote, const QString& text) {
  QString q = quote.trimmed();
  const QString t = text.trimmed();
  if (q.isEmpty() || t.isEmpty()) return std::nullopt;
  if (q.size() > 1000) q = q.left(1000) + kEllipsis;
  return ChatPlanComment{q, t};
}

QString ChatPlanComment::message(const QList<ChatPlanComment>& comments, const QString& text) {
  const QString trimmed = text.trimmed();
  if (comments.isEmpty()) return trimmed;
  QStringList parts{QStringLiteral("Comments on the plan:")};
  for (const ChatPlanComment& comment : comments) {
    QStringList block;
    for (const QString& line : comment.quote.split(u'\n')) {
      const QString kept = withoutTrailingSpace(line);
      block.append(kept.trimmed().isEmpty() ? QStringLiteral(">") : QStringLiteral("> ") + kept);
    }
    block.append(QString());
    block.append(comment.text);
    parts.append(block.join(u'\n'));
  }
  if (!trimmed.isEmpty()) parts.append(trimmed);
  return parts.join(QStringLiteral("\n\n"));
}

ChatFileChange::Lines ChatFileChange::lines() const {
  Lines counts;
  if (diff.isEmpty()) return counts;
  const QStringList all = diff.split(u'\n');
  if (kind == u"add" || kind == u"delete") {
    const bool content = std::any_of(all.begin(), all.end(), [](const QString& line) {
      return !line.isEmpty() && !line.startsWith(u'+') && !line.startsWith(u'-');
    });
    if (content) {
      const int lines = static_cast<int>(std::count_if(
          all.begin(), all.end(), [](const QString& line) { return !line.isEmpty(); }));
      (kind == u"add" ? counts.added : counts.removed) = lines;
      return counts;
    }
  }
  for (const QString& line : all) {
    if (line.startsWith(u'+') && !line.startsWith(u"+++")) ++counts.added;
    else if (line.startsWith(u'-') && !line.startsWith(u"---")) ++counts.removed;
  }
  return counts;
}

ChatTurnChanges ChatTurnChanges::within(const QSet<QString>& paths) const {
  ChatTurnChanges next = *this;
  next.files.clear();
  for (const ChatTurnFile& file : files) {
    if (paths.contains(file.path) || (file.oldPath && paths.contains(*file.oldPath))) {
      next.files.append(file);
    } else {
      next.outside.append(file.path);
    }
  }
  return next;
}

ChatTask ChatTask::finish(ChatTaskEnd newEnd, std::optional<WallTime> newAt,
                          std::optional<QString> newSummary, const Clock& clock) const {
  ChatTask next = *this;
  next.end = newEnd;
  next.live = false;
  next.at = newAt ? newAt : (at ? at : std::optional(clock.now()));
  if (newSummary) next.summary = std::move(newSummary);
  return next;
}

ChatTask ChatTask::copy(std::optional<QString> newDetail) const {
  ChatTask next = *this;
  next.detail = std::move(newDetail);
  return next;
}

double ChatUsageWindow::left() const { return std::clamp(1.0 - used, 0.0, 1.0); }

double ChatContext::share() const {
  if (windowTokens < 1) return 0;
  return std::clamp(static_cast<double>(totalTokens) / static_cast<double>(windowTokens), 0.0, 1.0);
}

// ---- lists ----

ChatEntryList::ChatEntryList(std::initializer_list<ChatEntry> entries)
    : ChatEntryList(QList<ChatEntry>(entries)) {}

ChatEntryList::ChatEntryList(const QList<ChatEntry>& entries) {
  for (qsizetype i = 0; i < entries.size(); i += kBlock) {
    auto block = std::make_shared<Block>();
    block->entries.assign(entries.begin() + i,
                          entries.begin() + std::min(entries.size(), i + kBlock));
    blocks_->push_back(std::move(block));
  }
  size_ = entries.size();
}

std::optional<qsizetype> ChatEntryList::indexOf(const QString& id) const {
  for (qsizetype i = 0; i < size_; ++i) {
    if (at(i).id() == id) return i;
  }
  return std::nullopt;
}

QList<ChatEntry> ChatEntryList::toList() const {
  QList<ChatEntry> list;
  list.reserve(size_);
  for (qsizetype i = 0; i < size_; ++i) list.append(at(i));
  return list;
}

bool ChatEntryList::operator==(const ChatEntryList& other) const {
  if (size_ != other.size_) return false;
  if (blocks_ == other.blocks_ && offset_ == other.offset_) return true;
  for (qsizetype i = 0; i < size_; ++i) {
    if (!(at(i) == other.at(i))) return false;
  }
  return true;
}

ChatEntry& ChatTranscript::slot(qsizetype index) {
  auto& blocks = list_.blocks_;
  if (blocks.use_count() > 1) blocks = std::make_shared<ChatEntryList::Blocks>(*blocks);
  const qsizetype at = index + list_.offset_;
  auto& block = (*blocks)[at / ChatEntryList::kBlock];
  if (block.use_count() > 1) block = std::make_shared<ChatEntryList::Block>(*block);
  return block->entries[at % ChatEntryList::kBlock];
}

void ChatTranscript::append(ChatEntry entry) {
  const qsizetype index = list_.size_;
  if (index_.contains(entry.id())) {
    repeatedIds_ = true;
  } else {
    index_.insert(entry.id(), index + dropped_);
  }
  auto& blocks = list_.blocks_;
  if (blocks.use_count() > 1) blocks = std::make_shared<ChatEntryList::Blocks>(*blocks);
  if ((index + list_.offset_) % ChatEntryList::kBlock == 0) {
    blocks->push_back(std::make_shared<ChatEntryList::Block>());
    blocks->back()->entries.reserve(ChatEntryList::kBlock);
  } else if (blocks->back().use_count() > 1) {
    blocks->back() = std::make_shared<ChatEntryList::Block>(*blocks->back());
  }
  blocks->back()->entries.push_back(std::move(entry));
  ++list_.size_;
}

bool ChatTranscript::replace(ChatEntry entry) {
  auto index = indexOf(entry.id());
  if (!index) return false;
  slot(*index) = std::move(entry);
  return true;
}

void ChatTranscript::replaceAt(qsizetype index, ChatEntry entry) {
  const QString oldId = list_.at(index).id();
  store(index, std::move(entry), oldId);
}

void ChatTranscript::store(qsizetype index, ChatEntry entry, const QString& oldId) {
  slot(index) = std::move(entry);
  if (list_.at(index).id() != oldId) reindex();
}

void ChatTranscript::removeAt(qsizetype index) {
  if (index == 0 && !repeatedIds_) {
    removeFirst();
    return;
  }
  QList<ChatEntry> all = list_.toList();
  all.removeAt(index);
  reset(all);
}

bool ChatTranscript::remove(const QString& id) {
  auto index = indexOf(id);
  if (!index) return false;
  removeAt(*index);
  return true;
}

void ChatTranscript::clear() { reset({}); }

void ChatTranscript::reset(const QList<ChatEntry>& entries) {
  list_ = ChatEntryList(entries);
  reindex();
}

void ChatTranscript::removeFirst() {
  index_.remove(list_.at(0).id());
  ++dropped_;
  auto& blocks = list_.blocks_;
  if (blocks.use_count() > 1) blocks = std::make_shared<ChatEntryList::Blocks>(*blocks);
  auto& first = blocks->front();
  // A snapshot may still read the dropped entry; only an unshared block lets it go at once.
  if (first.use_count() == 1) first->entries[list_.offset_].value_.reset();
  --list_.size_;
  if (++list_.offset_ == ChatEntryList::kBlock || list_.size_ == 0) {
    blocks->erase(blocks->begin());
    list_.offset_ = 0;
  }
}

std::optional<qsizetype> ChatTranscript::indexOf(const QString& id) const {
  auto it = index_.constFind(id);
  if (it == index_.constEnd()) return std::nullopt;
  return *it - dropped_;
}

const ChatEntry* ChatTranscript::find(const QString& id) const {
  auto index = indexOf(id);
  return index ? &list_.at(*index) : nullptr;
}

void ChatTranscript::reindex() {
  ++indexBuilds_;
  index_.clear();
  dropped_ = 0;
  repeatedIds_ = false;
  // Walked backwards so that each id keeps its first index.
  for (qsizetype i = list_.size() - 1; i >= 0; --i) {
    const QString id = list_.at(i).id();
    if (index_.contains(id)) repeatedIds_ = true;
    index_.insert(id, i);
  }
}

}  // namespace vexa
