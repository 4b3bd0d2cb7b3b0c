#include "vexa_chat/src/chat/reply_review.h"

#include "vexa_chat/src/base/tokens.h"

namespace vexa {

namespace {

const Json* member(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

bool isTrue(const Json* value) { return value && *value == Json(true); }

std::optional<long long> integerIn(const Json* value, long long low, long long high) {
  if (!value || !value->is_number_integer()) return std::nullopt;
  const long long number = value->get<long long>();
  if (number < low || number > high) return std::nullopt;
  return number;
}

// Absent, or a string of at most `limit` characters; `ok` turns false for anything else.
std::optional<QString> optionalString(const Json* value, qsizetype limit, bool& ok, bool nullAllowed = false) {
  if (!value || (nullAllowed && value->is_null())) return std::nullopt;
  if (!value->is_string()) {
    ok = false;
    return std::nullopt;
  }
  const QString text = fromStd(value->get<std::string>());
  if (text.size() > limit) ok = false;
  return text;
}

const QRegularExpression& objectIdPattern() {
  static const QRegularExpression pattern(QStringLiteral("^(?:[0-9a-f]{40}|[0-9a-f]{64})\\z"));
  return pattern;
}

std::optional<QString> objectId(const Json* value, bool& ok) {
  std::optional<QString> id = optionalString(value, 64, ok);
  if (id && !objectIdPattern().match(*id).hasMatch()) ok = false;
  return id;
}

int matchCount(const QRegularExpression& pattern, const QString& text) {
  int count = 0;
  for (auto it = pattern.globalMatch(text); it.hasNext(); it.next()) ++count;
  return count;
}

const ChatText* textEntry(const ChatEntry& entry, ChatRole role) {
  const ChatText* text = entry.as<ChatText>();
  return text && text->role == role ? text : nullptr;
}

bool isSentRequest(const ChatEntry& entry) {
  const ChatText* text = textEntry(entry, ChatRole::user);
  return text && text->delivery == ChatDelivery::sent && !text->queued;
}

// The text of an assistant message or plan proposal, or absent for any other entry.
std::optional<QString> answerText(const ChatEntry& entry) {
  if (const ChatText* text = textEntry(entry, ChatRole::assistant)) return text->text;
  if (const ChatProposal* proposal = entry.as<ChatProposal>()) return proposal->text;
  return std::nullopt;
}

QString fingerprint(const QString& text) { return sha256Hex(text.toUtf8()); }

std::optional<qsizetype> indexOfId(const ChatEntryList& entries, const QString& id) {
  return entries.indexOf(id);
}

bool laterEntry(const ChatEntryList& entries, qsizetype after, auto test) {
  for (qsizetype i = after + 1; i < entries.size(); ++i) {
    if (test(entries[i])) return true;
  }
  return false;
}

}  // namespace

QString toStored(ChangesScope scope) {
  switch (scope) {
    case ChangesScope::sinceStart: return QStringLiteral("sinceStart");
    case ChangesScope::lastTurn: return QStringLiteral("lastTurn");
    case ChangesScope::live: return QStringLiteral("live");
  }
  return {};
}

QString toString(ChangesScope scope) { return QStringLiteral("ChangesScope.") + toStored(scope); }

QString toString(ReviewStage stage) {
  static const char* const names[] = {"reviewing", "interrupted", "reviewed", "returned",
                                      "fixing",    "fixed",       "changed"};
  return QStringLiteral("ReviewStage.") + QString::fromLatin1(names[int(stage)]);
}

QString ReviewVerdict::label() const {
  if (clean) return QStringLiteral("No findings");
  QString out = findings > 0 ? QString::number(findings) + (findings == 1 ? QStringLiteral(" finding")
                                                                          : QStringLiteral(" findings"))
                             : QStringLiteral("Returned");
  if (unverified > 0) out += QStringLiteral(" · ") + QString::number(unverified) + QStringLiteral(" cannot verify");
  return out;
}

Json ReviewVerdict::toJson() const {
  Json out = Json::object();
  out["findings"] = findings;
  if (unverified > 0) out["unverified"] = unverified;
  if (clean) out["clean"] = true;
  return out;
}

std::optional<ReviewVerdict> ReviewVerdict::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const std::optional<long long> findings = integerIn(member(value, "findings"), 0, 9999);
  if (!findings) return std::nullopt;
  std::optional<long long> unverified = 0;
  if (const Json* given = member(value, "unverified")) unverified = integerIn(given, 0, 9999);
  if (!unverified) return std::nullopt;
  return ReviewVerdict{int(*findings), int(*unverified), isTrue(member(value, "clean")) && *findings == 0};
}

const QRegularExpression& ReviewVerdict::line() {
  static const QRegularExpression pattern(
      QStringLiteral("^[\\s>*-]*`?([^\\s:`]*\\.[A-Za-z0-9]+):(\\d+)`?(?::\\d+)?\\s*[:\\x{2014}\\x{2013}-]\\s*(.+)$"),
      QRegularExpression::MultilineOption);
  return pattern;
}

ReviewVerdict ReviewVerdict::of(const QString& reply) {
  static const QRegularExpression labelled(
      QStringLiteral("^[\\s>*-]*(?:\\d+[.)]\\s*)?\\**finding\\**(?:\\s+\\d+)?\\**\\s*:"),
      QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression cannot(
      QStringLiteral("^[\\s>*-]*\\**cannot verify\\**\\s*:"),
      QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression none(
      QStringLiteral("^[\\s>*_`\\x{201C}\"-]*no findings[\\s.!*_`\\x{201D}\"]*\\z"));
  ReviewVerdict verdict;
  verdict.findings = std::min(9999, matchCount(line(), reply) + matchCount(labelled, reply));
  verdict.unverified = std::min(9999, matchCount(cannot, reply));
  if (verdict.findings == 0) {
    for (const QString& text : reply.split(u'\n')) {
      if (none.match(text.trimmed().toLower()).hasMatch()) {
        verdict.clean = true;
        break;
      }
    }
  }
  return verdict;
}

ReviewRound ReviewRound::withVerdict(const ReviewVerdict& given) const {
  ReviewRound out = *this;
  out.verdict = given;
  return out;
}

Json ReviewRound::toJson() const {
  Json out = Json::object();
  out["n"] = n;
  out["at"] = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  if (!turn.isEmpty()) out["turn"] = turn;
  if (base) out["base"] = *base;
  if (head) out["head"] = *head;
  if (verdict) out["verdict"] = verdict->toJson();
  return out;
}

std::optional<ReviewRound> ReviewRound::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const std::optional<long long> n = integerIn(member(value, "n"), 1, 999);
  const Json* at = member(value, "at");
  if (!n || !at || !at->is_number_integer()) return std::nullopt;
  bool ok = true;
  ReviewRound round;
  round.n = int(*n);
  round.at = WallTime(std::chrono::milliseconds(at->get<long long>()));
  round.turn = optionalString(member(value, "turn"), 256, ok).value_or(QString());
  round.base = objectId(member(value, "base"), ok);
  round.head = objectId(member(value, "head"), ok);
  if (!ok) return std::nullopt;
  if (const Json* verdict = member(value, "verdict")) round.verdict = ReviewVerdict::fromJson(*verdict);
  return round;
}

Json ReplyReviewChoice::toJson() const {
  Json out = Json::object();
  out["provider"] = toStored(provider);
  out["account"] = account;
  out["model"] = model ? Json(toStd(*model)) : Json();
  out["effort"] = effort ? Json(toStd(*effort)) : Json();
  return out;
}

std::optional<ReplyReviewChoice> ReplyReviewChoice::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const std::optional<AgentProvider> provider = member(value, "provider") ? parseAgentProvider(*member(value, "provider")) : std::nullopt;
  if (provider != AgentProvider::codex && provider != AgentProvider::claudeCode) return std::nullopt;
  const Json* account = member(value, "account");
  if (!account || !account->is_string()) return std::nullopt;
  bool ok = true;
  ReplyReviewChoice choice;
  choice.provider = *provider;
  choice.account = *optionalString(account, 200, ok);
  choice.model = optionalString(member(value, "model"), 200, ok, true);
  choice.effort = optionalString(member(value, "effort"), 200, ok, true);
  if (!ok) return std::nullopt;
  return choice;
}

Json ReplyReviewLink::toJson() const {
  Json out = Json::object();
  out["source"] = source;
  out["provider"] = toStored(provider);
  out["entry"] = entry;
  out["digest"] = digest;
  out["reviewer"] = reviewer;
  out["choice"] = choice.toJson();
  out["plan"] = plan;
  out["repository"] = repository;
  if (changes) {
    out["changes"] = true;
    out["team"] = team;
  }
  if (scope) out["scope"] = toStored(*scope);
  if (automatic) out["auto"] = true;
  if (!rounds.isEmpty()) {
    Json list = Json::array();
    for (const ReviewRound& round : rounds) list.push_back(round.toJson());
    out["rounds"] = list;
  }
  return out;
}

std::optional<ReplyReviewLink> ReplyReviewLink::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  ReplyReviewLink link;
  for (auto [key, field] : {std::pair{"source", &link.source}, std::pair{"entry", &link.entry},
                            std::pair{"digest", &link.digest}, std::pair{"reviewer", &link.reviewer}}) {
    const Json* given = member(value, key);
    if (!given || !given->is_string()) return std::nullopt;
    *field = fromStd(given->get<std::string>());
    if (field->isEmpty() || field->size() > 256) return std::nullopt;
  }
  const std::optional<ReplyReviewChoice> choice =
      member(value, "choice") ? ReplyReviewChoice::fromJson(*member(value, "choice")) : std::nullopt;
  const std::optional<AgentProvider> provider =
      member(value, "provider") ? parseAgentProvider(*member(value, "provider")) : std::nullopt;
  if (!choice || !provider) return std::nullopt;
  static const QRegularExpression digestPattern(QStringLiteral("^[a-f0-9]{64}\\z"));
  if (!digestPattern.match(link.digest).hasMatch()) return std::nullopt;
  link.choice = *choice;
  link.provider = *provider;
  link.plan = isTrue(member(value, "plan"));
  link.repository = isTrue(member(value, "repository"));
  link.changes = isTrue(member(value, "changes"));
  link.automatic = isTrue(member(value, "auto"));
  const Json* team = member(value, "team");
  link.team = team && team->is_boolean() ? team->get<bool>() : link.changes;
  if (const Json* scope = member(value, "scope"); scope && scope->is_string()) {
    link.scope = fromStored<ChangesScope>(fromStd(scope->get<std::string>()));
  }
  if (const Json* rounds = member(value, "rounds"); rounds && rounds->is_array()) {
    qsizetype read = 0;
    for (const Json& round : *rounds) {
      if (read++ >= kMaxRounds) break;
      if (const std::optional<ReviewRound> parsed = ReviewRound::fromJson(round)) link.rounds << *parsed;
    }
  }
  return link;
}

ReviewRound ReplyReviewLink::lastRound() const {
  if (!rounds.isEmpty()) return rounds.last();
  ReviewRound first;
  first.turn = changes ? entry : QString();
  return first;
}

std::optional<QString> ReplyReviewLink::base() const {
  return rounds.isEmpty() ? std::nullopt : rounds.first().base;
}

ReplyReviewLink ReplyReviewLink::withRound(const ReviewRound& round) const {
  ReplyReviewLink out = *this;
  out.rounds << round;
  // The first round holds the first pinned base; the most recent ones follow it.
  while (out.rounds.size() > kMaxRounds) out.rounds.removeAt(1);
  return out;
}

ReplyReviewLink ReplyReviewLink::withVerdict(const ReviewVerdict& verdict) const {
  ReplyReviewLink out = *this;
  if (out.rounds.isEmpty()) {
    out.rounds << lastRound().withVerdict(verdict);
  } else {
    out.rounds.last() = out.rounds.last().withVerdict(verdict);
  }
  return out;
}

QString ReplyReviewLink::feedback(const QString& review) const {
  const int n = lastRound().n;
  const QString note = n < 2 ? QString() : QStringLiteral(" (round %1)").arg(n);
  if (changes) {
    return QStringLiteral("Address the ") + (team ? QStringLiteral("team ") : QString()) +
           QStringLiteral("review of your changes below") + note +
           QStringLiteral(": fix what it found, or explain with evidence why a finding does not apply. "
                          "It read the files as they were when the round began; reconcile it with later "
                          "edits.\n\n") +
           review;
  }
  return (plan ? QStringLiteral("Revise the plan; do not implement it yet.") : QStringLiteral("Reconsider your answer.")) +
         QStringLiteral(" Address the independent review below") + note +
         QStringLiteral(", or explain with evidence why a finding does not apply. It concerns the ") +
         (plan ? QStringLiteral("plan") : QStringLiteral("answer")) +
         QStringLiteral(" selected for review; reconcile it with any newer one before revising.\n\n") + review;
}

bool ReplyReviewLink::sourceChanged(const ChatEntryList& authorEntries) const {
  if (changes) {
    const std::optional<qsizetype> at = indexOfId(authorEntries, entry);
    return at && laterEntry(authorEntries, *at, isSentRequest);
  }
  std::optional<qsizetype> at = indexOfId(authorEntries, entry);
  if (!at) {
    for (qsizetype i = 0; i < authorEntries.size(); ++i) {
      const std::optional<QString> text = answerText(authorEntries[i]);
      if (text && fingerprint(*text) == digest) {
        at = i;
        break;
      }
    }
  }
  if (!at) return false;
  if (const std::optional<QString> text = answerText(authorEntries[*at]); text && fingerprint(*text) != digest) {
    return true;
  }
  return laterEntry(authorEntries, *at, [](const ChatEntry& e) {
    const std::optional<QString> text = answerText(e);
    return text && !text->trimmed().isEmpty();
  });
}

ReviewStage ReplyReviewLink::stage(const std::optional<ReviewVerdict>& fallback, bool reviewerAlive,
                                   const std::optional<ChatEntryList>& authorEntries, bool authorBusy) const {
  std::optional<ReviewVerdict> verdict = rounds.isEmpty() ? fallback : rounds.last().verdict;
  if (!verdict) {
    if (reviewerAlive) return ReviewStage::reviewing;
    if (!rounds.isEmpty()) return ReviewStage::interrupted;
    verdict = ReviewVerdict{};
  }
  const ReviewStage settled = verdict->clean ? ReviewStage::reviewed : ReviewStage::returned;
  if (!authorEntries) return settled;
  const QString turn = lastRound().turn;
  bool answered = false;
  if (!turn.isEmpty()) {
    const std::optional<qsizetype> at = indexOfId(*authorEntries, turn);
    if (!at) return settled;
    answered = laterEntry(*authorEntries, *at, isSentRequest);
  } else {
    if (changes) return settled;
    const std::optional<qsizetype> at = indexOfId(*authorEntries, entry);
    if (!at) return settled;
    answered = laterEntry(*authorEntries, *at, [](const ChatEntry& e) { return textEntry(e, ChatRole::user) != nullptr; });
  }
  if (!answered) return settled;
  if (authorBusy) return ReviewStage::fixing;
  return verdict->clean ? ReviewStage::changed : ReviewStage::fixed;
}

}  // namespace vexa
