#pragma once

// A chat's transcript entries and the small records chats report about themselves. Entries are
// values: a chat never changes one in place but replaces it by a copy under the same id.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>

#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/chat/chat_attachment.h"
#include "vexa_chat/src/chat/chat_enums.h"
#include "vexa_chat/src/chat/chat_form.h"
#include "vexa_chat/src/chat/chat_spend.h"

namespace vexa {

struct ChatFileChange {
  QString path{};
  QString kind{};  // "add", "delete" or "update"
  QString diff{};  // a unified diff, or the whole content of an added or deleted file

  bool operator==(const ChatFileChange&) const = default;

  struct Lines {
    int added = 0;
    int removed = 0;
    bool operator==(const Lines&) const = default;
  };
  Lines lines() const;
};

// Fields that ChatText::copy changes; an absent one keeps the old value.
struct ChatTextChange {
  std::optional<ChatDelivery> delivery{};
  std::optional<bool> deliveryUncertain{};
  std::optional<QString> failure{};
  std::optional<bool> held{};
  std::optional<bool> queued{};
  std::optional<bool> streaming{};
  std::optional<QString> text{};
};

struct ChatText {
  QString id{};
  ChatDelivery delivery = ChatDelivery::sent;
  std::optional<QString> failure{};  // why sending failed
  bool deliveryUncertain = false;
  ChatRole role = ChatRole::assistant;
  QString text{};
  WallTime time{};
  bool streaming = false;
  bool queued = false;  // waits for the running turn to end
  bool held = false;    // queued, but held back until the user sends it
  QList<ChatAttachment> attachments{};

  bool operator==(const ChatText&) const = default;

  // A message that is no longer queued cannot stay held; a delivery other than failed clears
  // the failure.
  ChatText copy(const ChatTextChange& change) const;
};

struct ChatReasoning {
  QString id{};
  QString text{};

  bool operator==(const ChatReasoning&) const = default;
};

struct ChatTool {
  QString id{};
  ChatToolKind kind = ChatToolKind::tool;
  std::optional<QString> message{};  // the message a message-sending tool carried
  QList<QByteArray> images{};
  std::optional<QString> description{};
  QString title{};  // the command line or a one-line summary of the call
  std::optional<QString> name{};
  QString output{};
  ChatToolStatus status = ChatToolStatus::running;
  std::optional<long long> exitCode{};
  std::optional<Micros> duration{};
  QList<ChatFileChange> files{};

  bool operator==(const ChatTool&) const = default;

  ChatTool copy(std::optional<QList<QByteArray>> images, std::optional<QString> output,
                std::optional<ChatToolStatus> status) const;
};

struct ChatApproval {
  QString id{};
  ChatApprovalKind kind = ChatApprovalKind::command;
  WallTime time{};
  std::optional<QString> command{};
  std::optional<QString> cwd{};
  std::optional<QString> reason{};
  std::optional<QString> detail{};  // what is asked, such as the permissions wanted
  std::optional<QString> asker{};   // who asks on the agent's side
  std::optional<QString> tool{};
  QList<ChatFileChange> files{};
  std::optional<ChatDecision> decision{};  // absent while open
  bool sessionAllowed = false;           // accepting for the rest of the session is offered
  std::optional<QString> answer{};         // the text sent with the decision
  // The command prefix an acceptAlways answer would allow from then on.
  std::optional<QStringList> execpolicyAmendment{};

  bool operator==(const ChatApproval&) const = default;

  ChatApproval decide(ChatDecision decision, std::optional<QString> answer = std::nullopt) const;
};

struct ChatPlanStep {
  QString text{};
  ChatStepStatus status = ChatStepStatus::pending;

  bool operator==(const ChatPlanStep&) const = default;
};

struct ChatPlan {
  QString id{};
  QList<ChatPlanStep> steps{};
  std::optional<QString> explanation{};

  bool operator==(const ChatPlan&) const = default;

  int done() const;
  // The steps of a to-do or plan tool input ("todos", "items" or "plan").
  static QList<ChatPlanStep> stepsOf(const Json& input);
  // Applies a progress report ("finish", "done", "start", "advance"); numbers count from 1.
  static QList<ChatPlanStep> advance(const QList<ChatPlanStep>& steps, const Json& input);
};

struct ChatProposal {
  QString id{};
  QString text{};  // the proposed plan, Markdown
  WallTime time{};
  bool streaming = false;
  std::optional<QString> file{};  // the plan file's path
  std::optional<ChatProposalOutcome> outcome{};

  bool operator==(const ChatProposal&) const = default;

  std::optional<QString> title() const;
  static std::optional<QString> of(const QString& toolName, const Json& input);
  static std::optional<QString> fileOf(const QString& toolName, const Json& input);
};

struct ChatNextStep {
  QString id{};
  QString recap{};
  QString ask{};
  QStringList replies{};

  bool operator==(const ChatNextStep&) const = default;

  // The recap, question and replies of a turn's wrap-up tool call, or absent.
  static std::optional<ChatNextStep> read(const QString& tool, const Json& input);
};

struct ChatNotice {
  QString id{};
  QString text{};
  bool error = false;

  bool operator==(const ChatNotice&) const = default;
};

// One entry of a transcript: an immutable value shared between copies of the list, so that
// handing a transcript to a view or replacing one entry never copies the others.
class ChatEntry {
 public:
  using Value = std::variant<ChatText, ChatReasoning, ChatTool, ChatApproval, ChatQuestion,
                             ChatForm, ChatPlan, ChatProposal, ChatNextStep, ChatNotice>;

  template <typename T>
    requires std::is_constructible_v<Value, T&&> &&
             (!std::is_same_v<std::remove_cvref_t<T>, ChatEntry>)
  ChatEntry(T&& entry)  // NOLINT: every entry kind is a ChatEntry
      : value_(std::make_shared<Value>(std::forward<T>(entry))) {}

  const QString& id() const {
    return std::visit([](const auto& e) -> const QString& { return e.id; }, *value_);
  }
  const Value& value() const { return *value_; }
  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(*value_);
  }
  template <typename T>
  const T* as() const {
    return std::get_if<T>(value_.get());
  }
  // True when both share one stored value (a cheap "unchanged" test).
  bool sameAs(const ChatEntry& other) const { return value_ == other.value_; }

  bool operator==(const ChatEntry& other) const {
    return value_ == other.value_ || *value_ == *other.value_;
  }

 private:
  friend class ChatTranscript;
  // Never changed once shared; only the transcript that holds the one reference moves out of it.
  std::shared_ptr<Value> value_{};
};

// A read-only list of entries, oldest first. Copies share storage in blocks, so a copy is O(1)
// and the owner's next change copies one block and the block table, never the whole list.
class ChatEntryList {
 public:
  ChatEntryList() = default;
  ChatEntryList(std::initializer_list<ChatEntry> entries);
  ChatEntryList(const QList<ChatEntry>& entries);  // NOLINT: lists convert freely

  qsizetype size() const { return size_; }
  bool isEmpty() const { return size_ == 0; }
  const ChatEntry& at(qsizetype index) const {
    const qsizetype at = index + offset_;
    return (*blocks_)[at / kBlock]->entries[at % kBlock];
  }
  const ChatEntry& operator[](qsizetype index) const { return at(index); }
  const ChatEntry& first() const { return at(0); }
  const ChatEntry& last() const { return at(size_ - 1); }
  // The first entry with this id (a linear walk; the chat's own transcript keeps an index).
  std::optional<qsizetype> indexOf(const QString& id) const;
  QList<ChatEntry> toList() const;

  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = ChatEntry;
    using difference_type = qsizetype;
    using pointer = const ChatEntry*;
    using reference = const ChatEntry&;
    Iterator() = default;
    Iterator(const ChatEntryList* list, qsizetype index) : list_(list), index_(index) {}
    reference operator*() const { return list_->at(index_); }
    pointer operator->() const { return &list_->at(index_); }
    Iterator& operator++() { ++index_; return *this; }
    Iterator operator++(int) { auto old = *this; ++index_; return old; }
    Iterator& operator--() { --index_; return *this; }
    Iterator& operator+=(difference_type n) { index_ += n; return *this; }
    Iterator operator+(difference_type n) const { return {list_, index_ + n}; }
    Iterator operator-(difference_type n) const { return {list_, index_ - n}; }
    difference_type operator-(const Iterator& other) const { return index_ - other.index_; }
    reference operator[](difference_type n) const { return list_->at(index_ + n); }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }
    auto operator<=>(const Iterator& other) const { return index_ <=> other.index_; }

   private:
    const ChatEntryList* list_ = nullptr;
    qsizetype index_ = 0;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size_}; }

  bool operator==(const ChatEntryList& other) const;

 private:
  friend class ChatTranscript;
  static constexpr qsizetype kBlock = 64;
  struct Block {
    std::vector<ChatEntry> entries;
  };
  using Blocks = std::vector<std::shared_ptr<Block>>;
  std::shared_ptr<Blocks> blocks_ = std::make_shared<Blocks>();
  qsizetype offset_ = 0;  // entries dropped from the front of the first block
  qsizetype size_ = 0;
};

// The transcript a chat owns: appends and replaces by id in near-constant time, however long it
// grows, and hands out cheap snapshots.
class ChatTranscript {
 public:
  const ChatEntryList& entries() const { return list_; }
  qsizetype size() const { return list_.size(); }

  void append(ChatEntry entry);
  // Replaces the first entry with the entry's id; false when there is none.
  bool replace(ChatEntry entry);
  void replaceAt(qsizetype index, ChatEntry entry);
  void removeAt(qsizetype index);
  bool remove(const QString& id);
  void clear();
  void reset(const QList<ChatEntry>& entries);

  std::optional<qsizetype> indexOf(const QString& id) const;
  const ChatEntry* find(const QString& id) const;
  template <typename T>
  const T* find(const QString& id) const {
    const ChatEntry* entry = find(id);
    return entry ? entry->as<T>() : nullptr;
  }

  // Replaces the entry of kind T with this id by change(current); false when there is none.
  // When the transcript holds the only reference, the current value is moved into change, so a
  // streamed delta does not copy the text it extends. change must not throw.
  template <typename T, typename F>
  bool update(const QString& id, F&& change) {
    const QString key = id;  // a copy: `id` may name the very value moved out below
    auto index = indexOf(key);
    if (!index || !list_.at(*index).is<T>()) return false;
    // The id is known: the moved-from value's empty id must not read as a changed one.
    store(*index, ChatEntry(std::forward<F>(change)(takeAt<T>(*index))), key);
    return true;
  }

  // How often the id index was built over the whole transcript (a cost the benchmark and tests
  // watch: a replacement under the same id never needs it).
  qsizetype indexBuilds() const { return indexBuilds_; }

 private:
  void store(qsizetype index, ChatEntry entry, const QString& oldId);
  ChatEntry& slot(qsizetype index);  // unshares the path to one entry
  template <typename T>
  T takeAt(qsizetype index) {
    ChatEntry& entry = slot(index);
    if (entry.value_.use_count() == 1) {
      // Nobody else sees this value: moving out of it is invisible.
      return std::move(std::get<T>(*entry.value_));
    }
    return *entry.as<T>();
  }
  void reindex();
  void removeFirst();

  ChatEntryList list_{};
  // id -> first index + dropped_, so dropping the oldest entry (a transcript at its limit, on
  // every new entry) shifts no stored index.
  QHash<QString, qsizetype> index_{};
  qsizetype dropped_ = 0;
  bool repeatedIds_ = false;  // then the next entry of a dropped id is found by a new index
  qsizetype indexBuilds_ = 0;
};

struct ChatPlanComment {
  QString quote{};  // at most 1,000 characters plus "…"
  QString text{};

  bool operator==(const ChatPlanComment&) const = default;

  static std::optional<ChatPlanComment> of(const QString& quote, const QString& text);
  // The user's revision request with the comments quoted before it.
  static QString message(const QList<ChatPlanComment>& comments, const QString& text);
};

struct ChatTurnFile {
  QString path{};
  std::optional<QString> oldPath{};
  QString status{};
  int added = 0;
  int removed = 0;
  QString diff{};
  bool binary = false;

  bool operator==(const ChatTurnFile&) const = default;
};

struct ChatTurnChanges {
  QList<ChatTurnFile> files{};
  QString root{};  // the folder the paths are relative to
  QStringList broughtIn{};
  int hidden = 0;  // changed files not listed
  QStringList skipped{};
  QStringList outside{};  // changed, but not counted as the chat's own

  bool operator==(const ChatTurnChanges&) const = default;

  // Keeps the files whose path or old path is in the set; the others move to outside.
  ChatTurnChanges within(const QSet<QString>& paths) const;
};

struct ChatTask {
  QString id{};
  ChatTaskKind kind = ChatTaskKind::shell;
  QString description{};
  WallTime started{};
  std::optional<QString> detail{};  // a line under the description
  bool live = false;              // followed as it runs, so it can be stopped and read
  std::optional<ChatTaskEnd> end{};  // absent while it runs
  std::optional<WallTime> at{};      // when it ended
  std::optional<QString> summary{};

  bool operator==(const ChatTask&) const = default;

  ChatTask finish(ChatTaskEnd end, std::optional<WallTime> at = std::nullopt,
                  std::optional<QString> summary = std::nullopt,
                  const Clock& clock = systemClock()) const;
  ChatTask copy(std::optional<QString> detail) const;
};

struct ChatTaskDetail {
  ChatTask task{};
  std::optional<QString> agentType{};
  std::optional<QString> prompt{};
  std::optional<QString> command{};
  QList<ChatEntry> steps{};  // the subagent's own transcript
  int earlier = 0;         // steps left out before the first one shown
  std::optional<long long> tokens{};
  std::optional<long long> toolUses{};
  std::optional<QString> lastTool{};
  std::optional<ChatSpend> spend{};

  bool operator==(const ChatTaskDetail&) const = default;
};

struct ChatLimit {
  std::optional<WallTime> resetsAt{};
  std::optional<QString> window{};  // which usage window ran out

  bool operator==(const ChatLimit&) const = default;

  bool holdsAt(WallTime time) const { return !resetsAt || *resetsAt > time; }
};

struct ChatUsageWindow {
  QString label{};  // "5-hour", "weekly"
  double used = 0;  // 0 to 1
  std::optional<WallTime> resetsAt{};
  std::optional<WallTime> readAt{};

  bool operator==(const ChatUsageWindow&) const = default;

  double left() const;
  bool currentAt(WallTime time) const { return !resetsAt || *resetsAt > time; }
};

struct ChatContext {
  long long totalTokens = 0;
  long long windowTokens = 0;

  bool operator==(const ChatContext&) const = default;

  double share() const;
};

}  // namespace vexa
