#include "vexa/core/agents/chat/agent_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSocketNotifier>
#include <QStringDecoder>

#include "vexa/core/agents/chat/process_family.h"
#include "vexa/core/keeper/agent_watch.h"
#include "vexa/core/platform/child_spawn.h"
#include "vexa_chat/src/base/failure.h"

extern char** environ;

namespace vexa {

namespace {

constexpr qsizetype kErrorTail = 4096;
constexpr qsizetype kReadChunk = 65536;
constexpr Millis kExitPoll{100};

const QSet<QString>& hostSessionNames() {
  static const QSet<QString> names{
      QStringLiteral("CLAUDECODE"),
      QStringLiteral("CLAUDE_PID"),
      QStringLiteral("CLAUDE_CODE_SESSION_ID"),
      QStringLiteral("CLAUDE_CODE_CHILD_SESSION"),
      QStringLiteral("CLAUDE_CODE_BRIDGE_SESSION_ID"),
      QStringLiteral("CLAUDE_CODE_HOST_SESSION_ID"),
      QStringLiteral("CLAUDE_CODE_SESSION_ATTENDED"),
      QStringLiteral("CLAUDE_CODE_MESSAGING_SOCKET"),
      QStringLiteral("CLAUDE_CODE_MESSAGING_TOKEN"),
  };
  return names;
}

}  // namespace

QList<std::pair<QString, QString>> withoutHostSession(
    const QList<std::pair<QString, QString>>& environment) {
  QList<std::pair<QString, QString>> kept;
  kept.reserve(environment.size());
  for (const auto& entry : environment) {
    if (!hostSessionNames().contains(entry.first)) kept.append(entry);
  }
  return kept;
}

QList<std::pair<QString, QString>> processEnvironment() {
  QList<std::pair<QString, QString>> environment;
  for (char** entry = environ; *entry; ++entry) {
    const QByteArray text(*entry);
    const qsizetype equals = text.indexOf('=');
    if (equals <= 0) continue;
    environment.append({QString::fromLocal8Bit(text.left(equals)),
                        QString::fromLocal8Bit(text.mid(equals + 1))});
  }
  return environment;
}

AgentProcess::AgentProcess(Options options)
    : options_(std::move(options)), clock_(options_.clock ? *options_.clock : systemClock()) {}

std::unique_ptr<AgentProcess> AgentProcess::start(const QString& executable,
                                                  const QStringList& arguments, Options options) {
  std::unique_ptr<AgentProcess> process(new AgentProcess(std::move(options)));
  process->launch(executable, arguments);
  return process;
}

void AgentProcess::launch(const QString& executable, const QStringList& arguments) {
  QList<std::pair<QString, QString>> environment;
  if (options_.includeParentEnvironment) environment = processEnvironment();
  for (const auto& [name, value] : options_.environment) {
    environment.removeIf([&name](const auto& entry) { return entry.first == name; });
    environment.append({name, value});
  }
  std::vector<QByteArray> environmentBytes;
  for (const auto& [name, value] : environment) {
    environmentBytes.push_back(name.toLocal8Bit() + '=' + value.toLocal8Bit());
  }
  std::vector<char*> envp;
  for (QByteArray& entry : environmentBytes) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // The watch starts before the agent, so the keeper never misses a group.
  AgentWatch* watch = AgentWatch::instance();
  const SpawnedChild child =
      spawnChild(executable, arguments, options_.workingDirectory, envp.data(), true);
  if (child.error != 0) {
    const int error = child.error;
    const QString message =
        error == ENOENT && !options_.workingDirectory.isEmpty() && !QFile::exists(options_.workingDirectory)
            ? QStringLiteral("Could not run %1: the folder %2 does not exist.")
                  .arg(executable, options_.workingDirectory)
            : QStringLiteral("Could not run %1 (%2).").arg(executable, QString::fromLocal8Bit(::strerror(error)));
    throw ProcessStartError(message, executable, error);
  }
  pid_ = child.pid;
  if (watch) {
    watch->add(pid_);
    watched_ = true;
  }

  outFd_ = child.out;
  errFd_ = child.err;
  inFd_ = child.in;
  setNonBlocking(outFd_);
  setNonBlocking(errFd_);
  setNonBlocking(inFd_);
  outNotifier_ = std::make_unique<QSocketNotifier>(outFd_, QSocketNotifier::Read);
  connect(outNotifier_.get(), &QSocketNotifier::activated, this, [this] { readOutput(); });
  errNotifier_ = std::make_unique<QSocketNotifier>(errFd_, QSocketNotifier::Read);
  connect(errNotifier_.get(), &QSocketNotifier::activated, this, [this] { readErrors(); });
  exitFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (exitFd_ >= 0) {
    exitNotifier_ = std::make_unique<QSocketNotifier>(exitFd_, QSocketNotifier::Read);
    connect(exitNotifier_.get(), &QSocketNotifier::activated, this, [this] { reap(); });
  } else {
    exitPoll_ = clock_.makeTimer(true, [this] { reap(); });
    exitPoll_->start(kExitPoll);
  }
}

AgentProcess::~AgentProcess() {
  outNotifier_.reset();
  errNotifier_.reset();
  inNotifier_.reset();
  exitNotifier_.reset();
  if (pid_ > 0 && !hasExited()) {
    ::kill(-static_cast<pid_t>(pid_), SIGKILL);
    ::waitpid(static_cast<pid_t>(pid_), nullptr, 0);
    if (watched_) {
      if (AgentWatch* watch = AgentWatch::instance()) watch->remove(pid_);
    }
  }
  closeFd(outFd_);
  closeFd(errFd_);
  closeFd(inFd_);
  closeFd(exitFd_);
}

bool AgentProcess::writeln(const QString& line) {
  if (inFd_ < 0) return !inputBroken_;
  pendingInput_ += line.toUtf8();
  pendingInput_ += '\n';
  flushInput();
  return !inputBroken_;
}

void AgentProcess::flushInput() {
  while (inFd_ >= 0 && !pendingInput_.isEmpty()) {
    const ssize_t written =
        writeWithoutSigpipe(inFd_, pendingInput_.constData(), static_cast<size_t>(pendingInput_.size()));
    if (written > 0) {
      pendingInput_.remove(0, written);
      continue;
    }
    if (written < 0 && errno == EAGAIN) {
      if (!inNotifier_) {
        inNotifier_ = std::make_unique<QSocketNotifier>(inFd_, QSocketNotifier::Write);
        connect(inNotifier_.get(), &QSocketNotifier::activated, this, [this] { flushInput(); });
      }
      inNotifier_->setEnabled(true);
      return;
    }
    // The reader left: the line is lost, and so is every later one.
    inputBroken_ = true;
    pendingInput_.clear();
    inNotifier_.reset();
    closeFd(inFd_);
    return;
  }
  if (inNotifier_) inNotifier_->setEnabled(false);
}

void AgentProcess::closeInput() {
  if (inFd_ < 0) return;
  // What is still waiting goes out first when the pipe takes it without blocking.
  flushInput();
  inNotifier_.reset();
  pendingInput_.clear();
  closeFd(inFd_);
}

void AgentProcess::readOutput() {
  char buffer[kReadChunk];
  // Bounded per turn of the event loop, so a flood of output cannot starve everything else.
  for (int round = 0; round < 16; ++round) {
    const ssize_t got = ::read(outFd_, buffer, sizeof buffer);
    if (got > 0) {
      emit output(QByteArray(buffer, got));
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    outNotifier_->setEnabled(false);
    outNotifier_.release()->deleteLater();
    closeFd(outFd_);
    emit outputEnded();
    return;
  }
}

void AgentProcess::readErrors() {
  char buffer[kReadChunk];
  const ssize_t got = ::read(errFd_, buffer, sizeof buffer);
  if (got > 0) {
    // Malformed bytes are replaced, never an error; a sequence cut between chunks waits.
    errorBytes_.append(buffer, got);
    qsizetype keep = 0;
    for (qsizetype i = errorBytes_.size() - 1; i >= 0 && i >= errorBytes_.size() - 3; --i) {
      const auto byte = static_cast<unsigned char>(errorBytes_[i]);
      if ((byte & 0xC0) == 0x80) continue;
      if (byte >= 0xC0) {
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        if (errorBytes_.size() - i < length) keep = errorBytes_.size() - i;
      }
      break;
    }
    const QString chunk = QString::fromUtf8(errorBytes_.left(errorBytes_.size() - keep));
    errorBytes_ = errorBytes_.right(keep);
    keepErrors(chunk);
    return;
  }
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  errNotifier_->setEnabled(false);
  errNotifier_.release()->deleteLater();
  closeFd(errFd_);
}

void AgentProcess::keepErrors(const QString& chunk) {
  if (chunk.isEmpty()) return;
  if (options_.onErrors) options_.onErrors(chunk);
  tail_ += chunk;
  if (tail_.size() > kErrorTail) tail_ = tail_.right(kErrorTail);
}

void AgentProcess::reap() {
  if (hasExited()) return;
  int status = 0;
  const pid_t done = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
  if (done == 0) return;
  if (exitNotifier_) {
    exitNotifier_->setEnabled(false);
    exitNotifier_.release()->deleteLater();
  }
  closeFd(exitFd_);
  exitPoll_.reset();
  if (watched_) {
    if (AgentWatch* watch = AgentWatch::instance()) watch->remove(pid_);
    watched_ = false;
  }
  int code = -1;
  if (done > 0 && WIFEXITED(status)) code = WEXITSTATUS(status);
  if (done > 0 && WIFSIGNALED(status)) code = -WTERMSIG(status);
  exitCode_.complete(code);
}

QCoro::Task<std::optional<int>> AgentProcess::exitCodeWithin(Millis limit) {
  if (hasExited()) co_return exitCode_.result();
  OneShot<std::optional<int>> answer;
  exitCode_.then([answer, code = exitCode_]() mutable {
    answer.complete(std::optional<int>(code.result()));
  });
  clock_.after(limit).then([answer]() mutable { answer.complete(std::nullopt); });
  const std::optional<int> code = co_await answer;
  co_return code;
}

QStringList AgentProcess::lastErrors() const {
  static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
  QStringList lines;
  for (const QString& line : tail_.split(breaks)) {
    const QString trimmed = line.trimmed();
    if (!trimmed.isEmpty()) lines.append(trimmed);
  }
  if (lines.size() > 3) lines = lines.mid(lines.size() - 3);
  for (QString& line : lines) {
    if (line.size() > 300) line = line.left(300) + QStringLiteral("…");
  }
  return lines;
}

QCoro::Task<> AgentProcess::end() {
  if (ended_) co_return;
  ended_ = true;
  // The owner may let go of the process while this waits; the group is ended all the same.
  QPointer<AgentProcess> self(this);
  const auto group = static_cast<pid_t>(pid_);
  // Read before anything closes: a descendant that left the group is known only now.
  const ProcessFamily::Family family = ProcessFamily::of(pid_);
  closeInput();
  const std::optional<int> code = co_await exitCodeWithin(Millis(1000));
  // The whole tree at once: the group the agent leads, also what the agent left behind when it
  // exited in time (the group id is not reused while any member lives).
  ::kill(-group, SIGKILL);
  if (!code) {
    co_await ProcessFamily::endLeft(family);
    if (!self) co_return;
    co_await exitCodeWithin(Millis(5000));
  }
  if (!self) co_return;
  if (errNotifier_) {
    errNotifier_->setEnabled(false);
    errNotifier_.release()->deleteLater();
    closeFd(errFd_);
  }
}

}  // namespace vexa
