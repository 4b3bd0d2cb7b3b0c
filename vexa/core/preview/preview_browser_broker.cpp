#include "vexa/core/preview/preview_browser_broker.h"

#include <QCoroTask>

#include "vexa_chat/src/base/json.h"

namespace vexa {

namespace {

const QString kFeature = QStringLiteral("previewBrowser");
const QSet<QString> kActions = {"navigate", "click", "type", "key", "eval"};
const QSet<QString> kReads = {"read", "screenshot", "console"};
const QSet<QString> kReadArguments = {"tab", "revision", "offset"};

bool hasLevel(const Allowance& allowance) {
  return allowance.level == QStringLiteral("read") || allowance.level == QStringLiteral("act");
}

QString argumentText(const Json& arguments, const char* name) {
  if (!arguments.is_object() || !arguments.contains(name) || !arguments[name].is_string()) return {};
  return fromStd(arguments[name].get<std::string>());
}

}  // namespace

Json BrowserTab::toJson() const {
  Json value = Json::object();
  value["tab"] = toStd(tab);
  value["kind"] = toStd(kind);
  value["url"] = toStd(url);
  value["title"] = toStd(title);
  value["loading"] = loading;
  value["revision"] = revision;
  return value;
}

int ComputerUsePrompts::attach(Handler handler) {
  handlers_.append({++next_, std::move(handler)});
  return next_;
}

void ComputerUsePrompts::detach(int id) {
  for (qsizetype i = 0; i < handlers_.size(); ++i) {
    if (handlers_[i].first == id) {
      handlers_.removeAt(i);
      return;
    }
  }
}

QCoro::Task<std::optional<bool>> ComputerUsePrompts::ask(BrowserPermissionRequest request) {
  if (handlers_.isEmpty()) co_return std::nullopt;
  Handler handler = handlers_.constLast().second;
  const bool answer = co_await handler(std::move(request));
  co_return answer;
}

QString PreviewBrowserBroker::sentence(const QString& code) {
  static const QMap<QString, QString> sentences = {
      {"read_only", "This chat has Read only browser access. Only browser read tools work; nothing was done."},
      {"read_only_mode", "This chat is in Plan or Read only mode. Only browser read tools work; nothing was done."},
      {"not_allowed", "Browser access was refused or dismissed in vexa."},
      {"closed", "This preview tab is closed or belongs to another worktree."},
      {"bad_request", "Name a tab and its current revision with a valid offset."},
      {"stopped", "The user stopped browser work. Its effect is uncertain; do not retry unless the user asks."},
      {"uncertain",
       "The browser action could not be confirmed. Its effect is uncertain; read again and never retry automatically."},
      {"busy", "This preview has too many pending calls."},
      {"password", "Password fields are excluded from browser actions."},
      {"scope", QString::fromUtf8("This address is outside the tab\u2019s allowed worktree preview scope. Nothing was done.")},
      {"stale", "The preview changed. List its tabs and read again."},
      {"loading", "Wait for this preview to finish loading."},
      {"limit", "The preview result exceeds its supported limits."},
      {"unavailable", "The preview could not be read."},
  };
  return sentences.value(code, QStringLiteral("Browser access was taken back or this chat changed."));
}

void PreviewBrowserBroker::refuse(const QString& code) {
  static const QSet<QString> known = {"read_only", "read_only_mode", "not_allowed", "closed", "bad_request",
                                      "stopped", "uncertain", "busy", "password", "scope", "stale", "loading",
                                      "limit", "unavailable"};
  throw ChatControlRefusal(known.contains(code) ? code : QStringLiteral("revoked"), sentence(code));
}

PreviewBrowserBroker::PreviewBrowserBroker(std::function<UserAllowances()> allowances, Act act)
    : allowances_(std::move(allowances)), act_(std::move(act)) {}

PreviewBrowserBroker::~PreviewBrowserBroker() { *alive_ = false; }

std::optional<Allowance> PreviewBrowserBroker::lookUp(const QString& chatId, const std::optional<QString>& projectId) const {
  if (!allowances_) return std::nullopt;
  std::optional<Allowance> found = allowances_().find(kFeature, chatId, projectId);
  // An answer for everywhere does not count: the user answers for this chat or this project.
  if (found && found->scope == AllowanceScope::everywhere) return std::nullopt;
  return found;
}

PreviewBrowserBroker::Answer PreviewBrowserBroker::publish(Json value, std::function<bool()> check) {
  for (auto it = publishChecks_.begin(); it != publishChecks_.end();) {
    it = it->second.first.expired() ? publishChecks_.erase(it) : std::next(it);
  }
  auto answer = std::make_shared<const Json>(std::move(value));
  publishChecks_[answer.get()] = {answer, std::move(check)};
  return answer;
}

bool PreviewBrowserBroker::canPublish(const Answer& answer) const {
  if (!answer) return false;
  const auto it = publishChecks_.find(answer.get());
  if (it == publishChecks_.end() || it->second.first.lock() != answer) return false;
  return it->second.second();
}

QCoro::Task<void> PreviewBrowserBroker::guard(OneShot<> waited, std::function<bool()> check) {
  OneShot<> outcome;
  auto watch = [outcome, check]() mutable {
    if (!check() && !outcome.isCompleted()) {
      outcome.fail(ChatControlRefusal(QStringLiteral("revoked"), QStringLiteral("The chat, preview or browser allowance changed.")));
    }
  };
  const QMetaObject::Connection listening = connect(this, &PreviewBrowserBroker::changed, this, watch);
  watch();
  waited.then([outcome, waited]() mutable {
    if (waited.hasFailed()) {
      outcome.fail(waited.error());
    } else {
      outcome.complete();
    }
  });
  std::exception_ptr failure;
  try {
    co_await outcome;
  } catch (...) {
    failure = std::current_exception();
  }
  disconnect(listening);
  if (failure) std::rethrow_exception(failure);
  if (!check()) refuse(QStringLiteral("revoked"));
}

QCoro::Task<void> PreviewBrowserBroker::ask(Call call) {
  std::shared_ptr<OneShot<>> question = asking_.value(call.chatId);
  if (!question) {
    question = std::make_shared<OneShot<>>();
    asking_.insert(call.chatId, question);
    BrowserPermissionRequest request{
        call.chatId,
        kFeature,
        call.projectId,
        call.projectName,
        QStringLiteral("Browser connected to this chat"),
        QStringLiteral("Let this chat read or operate its worktree's preview browser?"),
        QString::fromUtf8(
            "Read only shares requested page text, DOM, screenshots and console output with this chat's agent and "
            "its provider. Read and act also allows clicks, typing, navigation and JavaScript, which can change the "
            "page and submit data to its local server. The agent or provider may keep what it receives; Take back "
            "stops future access and cannot retract those copies. Your annotations still go to the chat draft until "
            "you send them. Choose this chat or this project; you can take this answer back in Privacy\u2026."),
    };
    auto asking = [](ComputerUsePrompts& prompts, BrowserPermissionRequest request, OneShot<> done) -> QCoro::Task<void> {
      try {
        co_await prompts.ask(std::move(request));
        done.complete();
      } catch (...) {
        done.fail(std::current_exception());
      }
    };
    asking(prompts_, std::move(request), *question);
  }
  const int stops = stops_.value(call.chatId);
  auto alive = alive_;
  std::function<bool()> check = [this, alive, call, stops] {
    return *alive && !ended_ && call.current && call.current() && stops_.value(call.chatId) == stops;
  };
  std::exception_ptr failure;
  try {
    co_await guard(*question, check);
  } catch (...) {
    failure = std::current_exception();
  }
  if (*alive && asking_.value(call.chatId) == question) asking_.remove(call.chatId);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<PreviewBrowserBroker::Answer> PreviewBrowserBroker::read(Call call) {
  readers_.insert(call.reader, call.chatId);
  const bool action = kActions.contains(call.kind);
  const int stops = stops_.value(call.chatId);
  const auto current = [&call] { return call.current && call.current(); };
  const auto readOnly = [&call] { return call.readOnly && call.readOnly(); };
  if (ended_ || !current()) refuse(QStringLiteral("revoked"));
  if (call.kind != QLatin1String("tabs") && !kReads.contains(call.kind) && !action) refuse(QStringLiteral("bad_request"));
  if (action && readOnly()) refuse(QStringLiteral("read_only_mode"));

  std::optional<Allowance> allowance = lookUp(call.chatId, call.projectId);
  if (!allowance || (allowance->allowed && !hasLevel(*allowance))) {
    co_await ask(call);
    allowance = lookUp(call.chatId, call.projectId);
  }
  if (allowance && revoked_.contains(*allowance)) refuse(QStringLiteral("revoked"));
  if (!allowance || !allowance->allowed || !hasLevel(*allowance)) refuse(QStringLiteral("not_allowed"));

  auto alive = alive_;
  const Allowance held = *allowance;
  std::function<bool()> permitted = [this, alive, call, stops, held] {
    if (!*alive || ended_ || !call.current || !call.current() || stops_.value(call.chatId) != stops) return false;
    const std::optional<Allowance> now = lookUp(call.chatId, call.projectId);
    return now && *now == held && !revoked_.contains(held);
  };
  if (!permitted()) refuse(QStringLiteral("revoked"));

  if (action) {
    if (held.level != QStringLiteral("act")) refuse(QStringLiteral("read_only"));
    if (readOnly()) refuse(QStringLiteral("read_only_mode"));
    const QString tabId = argumentText(call.arguments, "tab");
    if (!tabs_.contains(tabId) || !act_) refuse(QStringLiteral("closed"));
    Json result = co_await act_(tabs_.value(tabId), QString(), call.arguments, call.kind);
    if (!permitted() || readOnly()) refuse(QStringLiteral("revoked"));
    co_return publish(std::move(result), permitted);
  }
  if (call.kind == QLatin1String("tabs")) {
    if (!call.arguments.is_null() && !(call.arguments.is_object() && call.arguments.empty())) {
      refuse(QStringLiteral("bad_request"));
    }
    // Preview windows exist only on macOS: no tab is ever listed here.
    Json answer = Json::object();
    answer["tabs"] = Json::array();
    answer["untrusted"] = true;
    co_return publish(std::move(answer), permitted);
  }
  if (call.arguments.is_object()) {
    for (auto it = call.arguments.begin(); it != call.arguments.end(); ++it) {
      if (!kReadArguments.contains(fromStd(it.key()))) refuse(QStringLiteral("bad_request"));
    }
  } else if (!call.arguments.is_null()) {
    refuse(QStringLiteral("bad_request"));
  }
  if (!tabs_.contains(argumentText(call.arguments, "tab"))) refuse(QStringLiteral("closed"));
  // Pages are read by the preview windows, which this platform does not have.
  refuse(QStringLiteral("unavailable"));
}

PreviewBrowserBroker::Answer PreviewBrowserBroker::capabilities(const QString& chatId, const std::optional<QString>& projectId,
                                                                std::function<bool()> current, bool readOnly) {
  const std::optional<Allowance> allowance = lookUp(chatId, projectId);
  const bool act = !ended_ && current && current() && !readOnly && allowance && allowance->allowed &&
                   allowance->level == QStringLiteral("act") && !revoked_.contains(*allowance);
  Json answer = Json::object();
  answer["act"] = act;
  auto alive = alive_;
  return publish(std::move(answer), [this, alive, current] { return *alive && !ended_ && current && current(); });
}

QCoro::Task<void> PreviewBrowserBroker::stop(QString chatId, bool interruptTurn) {
  stops_[chatId] += 1;
  for (auto it = readers_.constBegin(); it != readers_.constEnd(); ++it) {
    if (it.value() != chatId) continue;
    const QString prefix = it.key() + QLatin1Char('\n');
    for (auto r = revisions_.begin(); r != revisions_.end();) r = r.key().startsWith(prefix) ? revisions_.erase(r) : std::next(r);
  }
  for (auto a = activity_.begin(); a != activity_.end();) a = a->chatId == chatId ? activity_.erase(a) : std::next(a);
  revalidate();
  if (interruptTurn && interrupt) co_await interrupt(chatId);
}

void PreviewBrowserBroker::forgetReader(const QString& reader) {
  const QString prefix = reader + QLatin1Char('\n');
  for (auto r = revisions_.begin(); r != revisions_.end();) r = r.key().startsWith(prefix) ? revisions_.erase(r) : std::next(r);
  for (auto m = readMarks_.begin(); m != readMarks_.end();) m = m.key().startsWith(prefix) ? readMarks_.erase(m) : std::next(m);
  const QString chatId = readers_.take(reader);
  if (!readers_.values().contains(chatId)) stops_.remove(chatId);
}

void PreviewBrowserBroker::revoke(const Allowance& allowance) {
  if (!revoked_.contains(allowance)) revoked_.append(allowance);
  revalidate();
}

void PreviewBrowserBroker::revalidate() {
  const QList<Allowance> listed = allowances_ ? allowances_().items() : QList<Allowance>();
  revoked_.removeIf([&](const Allowance& allowance) { return !listed.contains(allowance); });
  if (!ended_) emit changed();
}

void PreviewBrowserBroker::replace(const QList<BrowserTab>& tabs) {
  tabs_.clear();
  for (const BrowserTab& tab : tabs) {
    if (tabs_.size() >= 64) break;
    tabs_.insert(tab.tab, tab);
  }
  for (auto r = revisions_.begin(); r != revisions_.end();) {
    const QString tab = r.key().section(QLatin1Char('\n'), 1, 1);
    const bool stale = !tabs_.contains(tab) || tabs_.value(tab).revision != r.value();
    r = stale ? revisions_.erase(r) : std::next(r);
  }
  for (auto m = readMarks_.begin(); m != readMarks_.end();) {
    m = revisions_.contains(m.key() + QStringLiteral("\nread")) ? std::next(m) : readMarks_.erase(m);
  }
  revalidate();
}

void PreviewBrowserBroker::dispose() {
  if (ended_) return;
  ended_ = true;
  emit changed();
  tabs_.clear();
  revisions_.clear();
  activity_.clear();
}

}  // namespace vexa
