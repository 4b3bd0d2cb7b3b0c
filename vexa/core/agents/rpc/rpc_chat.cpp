#include "vexa/core/agents/rpc/rpc_chat.h"

#include <QPointer>
#include <QRandomGenerator>

#include "vexa/core/agents/chat/chat_queue.h"

namespace vexa {

const Json& jsonAt(const Json& object, const char* key) {
  static const Json none;
  if (!object.is_object()) return none;
  auto it = object.find(key);
  return it == object.end() ? none : *it;
}

std::optional<QString> jsonText(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return fromStd(value.get<std::string>());
}

RpcChat::RpcChat(QString cwd, std::unique_ptr<AgentProcess> process, bool versioned, Clock* clock)
    : clock_(clock ? *clock : systemClock()), cwd_(std::move(cwd)), process_(std::move(process)), changes_(clock_) {
  connect(&changes_, &ChatChanges::notice, this, &AgentChat::changed);
  peer_ = std::make_unique<JsonRpcPeer>(*process_, JsonRpcPeer::Options{versioned, clock});
  QPointer<RpcChat> self(this);
  peer_->done().then([self, done = peer_->done()] {
    if (self && self->alive_) self->processEnded(done.result());
  });
}

RpcChat::~RpcChat() {
  disconnect(&changes_, nullptr, this, nullptr);
  changes_.close();
  if (peer_) disconnect(peer_.get(), nullptr, this, nullptr);
}

void RpcChat::stopWaiting() {
  alive_ = false;
  closed_ = true;
  if (!peer_) return;
  disconnect(peer_.get(), nullptr, this, nullptr);
  peer_->close();
}

AgentProcess::Options RpcChat::processOptions(const QString& cwd,
                                              const QList<std::pair<QString, QString>>& environment, Clock* clock) {
  AgentProcess::Options options;
  options.workingDirectory = cwd;
  options.environment = environment;
  options.clock = clock;
  return options;
}

QCoro::Task<> RpcChat::openOrClose(QCoro::Task<> opening) {
  std::exception_ptr failure;
  try {
    co_await std::move(opening);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  co_await close();
  std::rethrow_exception(failure);
}

std::optional<qint64> RpcChat::pid() const {
  if (!alive_ || !process_) return std::nullopt;
  return process_->pid();
}

std::optional<QString> RpcChat::agentVersion() const {
  if (!version_) return std::nullopt;
  return agentName() + QLatin1Char(' ') + *version_;
}

QString RpcChat::local() {
  return QStringLiteral("local:%1:%2").arg(++localCount_).arg(QRandomGenerator::global()->bounded(1 << 30));
}

void RpcChat::add(ChatEntry entry) {
  transcript_.append(std::move(entry));
  if (transcript_.size() > kMaxEntries) transcript_.removeAt(0);
}

void RpcChat::put(ChatEntry entry) {
  if (!transcript_.replace(entry)) add(std::move(entry));
}

void RpcChat::unqueue(const QString& id) {
  if (unqueueEntry(transcript_, queue_, id)) changed();
}

void RpcChat::editQueued(const QString& id, const QString& text) {
  if (editQueuedEntry(transcript_, queue_, id, text)) changed();
}

void RpcChat::moveQueued(const QString& id, int by) {
  if (moveQueuedEntry(transcript_, queue_, id, by)) changed();
}

void RpcChat::restoreQueued(const QList<ChatDraft>& messages) {
  if (messages.isEmpty() || !alive_) return;
  restoreHeld(messages, clock_.now(), [this] { return local(); }, [this](const ChatText& copy) { add(copy); }, queue_);
  changed();
}

void RpcChat::addStopNotice(const QString& text) {
  const QString id = local();
  add(ChatNotice{id, text, true});
  [[maybe_unused]] auto explaining = explain(id);
}

QCoro::Task<> RpcChat::explain(QString noticeId) {
  QPointer<RpcChat> self(this);
  AgentProcess* process = process_.get();
  const std::optional<int> code = co_await process->exitCodeWithin(Millis(2000));
  if (!self || closed_) co_return;
  const QStringList errors = process->lastErrors();
  if (!code && errors.isEmpty()) co_return;
  explained(noticeId, code, errors);
}

void RpcChat::explained(const QString& noticeId, std::optional<int> code, const QStringList& errors) {
  const ChatNotice* notice = transcript_.find<ChatNotice>(noticeId);
  if (!notice) return;
  QString text = notice->text;
  const QString stopped = agentName() + QStringLiteral(" stopped");
  if (code) text.replace(text.indexOf(stopped), stopped.size(), stopped + QStringLiteral(" with exit code %1").arg(*code));
  for (const QString& line : errors) text += QLatin1Char('\n') + line;
  put(ChatNotice{noticeId, text, true});
  changed();
}

QCoro::Task<> RpcChat::close() {
  if (closed_) co_return;
  closed_ = true;
  changes_.flush();
  closing();
  alive_ = false;
  disconnect(peer_.get(), nullptr, this, nullptr);
  peer_->close();
  QPointer<RpcChat> self(this);
  co_await process_->end();
  if (!self) co_return;
  changed();
  changes_.close();
}

}  // namespace vexa
