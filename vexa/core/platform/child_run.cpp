#include "vexa/core/platform/child_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vexa/core/platform/child_spawn.h"

extern char** environ;

namespace vexa {

namespace {

constexpr qsizetype kErrorKept = 65'536;
constexpr qsizetype kReadSize = 65'536;  // a pipe's default capacity
constexpr Millis kStreamBound{2'000};
constexpr Millis kExitPoll{5};
// Output is kept as chunks and joined once at the end; from kLargeOutput on it goes into one block
// of at least kMappedBlock bytes instead. The C library maps a block that large on its own (its
// threshold for that never rises above 32 MiB) and grows it in place, so a large output is never
// copied while it grows, nor held twice at the end.
constexpr qsizetype kLargeOutput = 4 * 1024 * 1024;
constexpr qsizetype kMappedBlock = 32 * 1024 * 1024;
// Enough to reach every descendant of a tree that keeps starting processes while it is stopped.
constexpr int kTreeRounds = 16;

// Disconnects a notifier before its descriptor closes; it may be the one whose signal is running.
void dropNotifier(std::unique_ptr<QSocketNotifier>& notifier) {
  if (!notifier) return;
  notifier->setEnabled(false);
  notifier.release()->deleteLater();
}

// The inherited environment without the removed and the overridden names, then the given entries.
class ChildEnvironment {
 public:
  explicit ChildEnvironment(const SpawnRequest& request) {
    if (request.environment.isEmpty() && request.removeEnvironment.isEmpty()) return;
    std::vector<QByteArray> left;
    left.reserve(request.removeEnvironment.size() + request.environment.size());
    for (const QString& name : request.removeEnvironment) left.push_back(QFile::encodeName(name));
    for (auto it = request.environment.cbegin(); it != request.environment.cend(); ++it) {
      left.push_back(QFile::encodeName(it.key()));
    }
    for (char** entry = environ; *entry; ++entry) {
      const char* equals = std::strchr(*entry, '=');
      const size_t nameLength = equals ? size_t(equals - *entry) : std::strlen(*entry);
      bool dropped = false;
      for (const QByteArray& name : left) {
        if (size_t(name.size()) == nameLength &&
            std::memcmp(name.constData(), *entry, nameLength) == 0) {
          dropped = true;
          break;
        }
      }
      if (!dropped) pointers_.push_back(*entry);
    }
    for (auto it = request.environment.cbegin(); it != request.environment.cend(); ++it) {
      storage_.push_back(QFile::encodeName(it.key()) + '=' + QFile::encodeName(it.value()));
    }
    for (const QByteArray& entry : storage_) pointers_.push_back(entry.constData());
    pointers_.push_back(nullptr);
    own_ = true;
  }
  char** get() { return own_ ? const_cast<char**>(pointers_.data()) : environ; }

 private:
  bool own_ = false;
  std::vector<QByteArray> storage_;
  std::vector<const char*> pointers_;
};

[[noreturn]] void failToStart(int error, const QString& executable) {
  throw ProcessStartError(osErrorText(error), executable, error);
}

int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

void pidfdSignal(int pidfd, int signal) {
  ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

// A process as /proc shows it: its parent, and when it started (which tells a reused pid apart).
struct ProcessStat {
  pid_t parent = 0;
  unsigned long long started = 0;
};

std::optional<ProcessStat> processStat(pid_t pid) {
  char path[40];
  std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[1024];
  ssize_t length;
  do {
    length = ::read(fd, text, sizeof text - 1);
  } while (length < 0 && errno == EINTR);
  ::close(fd);
  if (length <= 0) return std::nullopt;
  text[length] = '\0';
  // "pid (name) state parent ...": the name may hold anything, so fields count from its last ')'.
  const char* field = std::strrchr(text, ')');
  if (!field) return std::nullopt;
  ProcessStat stat;
  // After the name: state (3), parent (4), ..., start time (22).
  for (int number = 3; number <= 22; ++number) {
    while (*field == ' ' || *field == ')') ++field;
    if (!*field) return std::nullopt;
    if (number == 4) stat.parent = pid_t(std::strtol(field, nullptr, 10));
    if (number == 22) stat.started = std::strtoull(field, nullptr, 10);
    while (*field && *field != ' ') ++field;
  }
  return stat;
}

// Every process descended from `root` by parentage, parents before their children.
std::vector<std::pair<pid_t, ProcessStat>> descendantsOf(pid_t root) {
  QHash<pid_t, QList<std::pair<pid_t, ProcessStat>>> children;
  if (DIR* proc = ::opendir("/proc")) {
    while (const dirent* entry = ::readdir(proc)) {
      char* end = nullptr;
      const long pid = std::strtol(entry->d_name, &end, 10);
      if (pid <= 0 || *end) continue;
      if (const auto stat = processStat(pid_t(pid))) children[stat->parent].append({pid_t(pid), *stat});
    }
    ::closedir(proc);
  }
  std::vector<std::pair<pid_t, ProcessStat>> tree;
  std::vector<pid_t> parents{root};
  for (size_t next = 0; next < parents.size(); ++next) {
    for (const auto& child : children.value(parents[next])) {
      tree.push_back(child);
      parents.push_back(child.first);
    }
  }
  return tree;
}

}  // namespace

// --- ErrorKeeper ---

void ChildRun::ErrorKeeper::keep(const char* data, qsizetype size) {
  const qsizetype room = kErrorKept - kept_.size();
  if (room <= 0) return;
  kept_.append(data, std::min(size, room));
}

void ChildRun::ErrorKeeper::add(const char* data, qsizetype size) {
  if (!byLines_) {
    keep(data, size);
    return;
  }
  if (kept_.size() >= kErrorKept) return;  // nothing more can be kept
  // Bytes of a line beyond the most that can be kept would be cut off anyway, so the line
  // never holds more: a child that prints megabytes without a line feed costs no memory.
  auto addToLine = [this](const char* bytes, qsizetype count) {
    const qsizetype room = kErrorKept - line_.size();
    if (room > 0) line_.append(bytes, std::min(count, room));
  };
  for (qsizetype i = 0; i < size; ++i) {
    const char byte = data[i];
    if (carriageReturnPending_) {
      carriageReturnPending_ = false;
      if (byte == '\n') {
        addToLine("\r\n", 2);
        keep(line_.constData(), line_.size());
        line_.clear();
        continue;
      }
      line_.clear();  // the text before a lone carriage return is redrawn: drop it
    }
    if (byte == '\r') {
      carriageReturnPending_ = true;
    } else {
      addToLine(&byte, 1);
      if (byte == '\n') {
        keep(line_.constData(), line_.size());
        line_.clear();
      }
    }
  }
}

QByteArray ChildRun::ErrorKeeper::take() {
  if (byLines_ && !carriageReturnPending_ && !line_.isEmpty())
    keep(line_.constData(), line_.size());
  line_.clear();
  return std::exchange(kept_, {});
}

// --- OutputKeeper ---

void ChildRun::OutputKeeper::add(const char* data, qsizetype size) {
  size_ += size;
  if (isLarge_) {
    // reserve grows the block through realloc, in place; append would copy it to a new one.
    if (large_.size() + size > large_.capacity()) {
      large_.reserve(std::max(2 * large_.capacity(), large_.size() + size));
    }
    large_.append(data, size);
    return;
  }
  chunks_.emplace_back(data, size);
  if (size_ < kLargeOutput) return;
  isLarge_ = true;
  large_.reserve(std::max(kMappedBlock, 2 * size_));
  for (const QByteArray& chunk : chunks_) large_.append(chunk);
  chunks_.clear();
}

QByteArray ChildRun::OutputKeeper::take() {
  QByteArray all;
  if (isLarge_) {
    all = std::exchange(large_, {});
    all.squeeze();  // gives back the block's unused end
  } else if (chunks_.size() == 1) {
    all = std::move(chunks_.front());
  } else {
    all.reserve(size_);
    for (const QByteArray& chunk : chunks_) all.append(chunk);
  }
  chunks_.clear();
  isLarge_ = false;
  size_ = 0;
  return all;
}

// --- ChildRun ---

void ChildRun::start(Clock& clock, const SpawnRequest& request, ErrorChunks errorChunks,
                     std::optional<StopSignal> stop, QObject* parent, Done done) {
  auto* run = new ChildRun(clock, request, std::move(errorChunks), parent, std::move(done));
  try {
    run->launch(request);
  } catch (...) {
    delete run;
    throw;
  }
  if (stop) {
    stop->then([run = QPointer<ChildRun>(run)] {
      if (run) run->stop();
    });
  }
}

ChildRun::ChildRun(Clock& clock, const SpawnRequest& request, ErrorChunks errorChunks,
                   QObject* parent, Done done)
    : QObject(parent),
      clock_(clock),
      errorChunks_(std::move(errorChunks)),
      done_(std::move(done)),
      limit_(request.limit),
      errors_(static_cast<bool>(errorChunks_)) {}

ChildRun::~ChildRun() {
  // Only a run cut short (its worker ended) gets here unfinished; its child is left running.
  for (auto* notifier : {&outNotifier_, &errNotifier_, &inNotifier_, &exitNotifier_}) {
    if (*notifier) (*notifier)->setEnabled(false);
  }
  closeFd(outFd_);
  closeFd(errFd_);
  closeFd(inFd_);
  closeFd(exitFd_);
}

void ChildRun::launch(const SpawnRequest& request) {
  ChildEnvironment environment(request);
  // Standard input is closed in every case: without input the child reads /dev/null's end at once.
  const SpawnedChild child = spawnChild(request.executable, request.arguments, request.workingDirectory,
                                        environment.get(), request.input.has_value());
  if (child.error != 0) failToStart(child.error, request.executable);
  pid_ = child.pid;
  outFd_ = child.out;
  errFd_ = child.err;
  inFd_ = child.in;
  setNonBlocking(outFd_);
  setNonBlocking(errFd_);

  outNotifier_ = std::make_unique<QSocketNotifier>(outFd_, QSocketNotifier::Read);
  connect(outNotifier_.get(), &QSocketNotifier::activated, this, [this] { readOutput(); });
  errNotifier_ = std::make_unique<QSocketNotifier>(errFd_, QSocketNotifier::Read);
  connect(errNotifier_.get(), &QSocketNotifier::activated, this, [this] { readErrors(); });

  exitFd_ = pidfdOpen(pid_);
  if (exitFd_ >= 0) {
    exitNotifier_ = std::make_unique<QSocketNotifier>(exitFd_, QSocketNotifier::Read);
    connect(exitNotifier_.get(), &QSocketNotifier::activated, this, [this] { reap(); });
  } else {
    // Kernels before 5.3 have no pidfd: look for the exit now and then.
    exitPoll_ = clock_.makeTimer(true, [this] { reap(); });
    exitPoll_->start(kExitPoll);
  }

  if (inFd_ >= 0) {
    setNonBlocking(inFd_);
    input_ = *request.input;
    writeInput();
  }

  if (request.timeout) {
    timeoutTimer_ = clock_.makeTimer(false, [this] { timeOut(); });
    timeoutTimer_->start(*request.timeout);
  }
}

void ChildRun::readOutput() {
  char buffer[kReadSize];
  for (;;) {
    const ssize_t count = ::read(outFd_, buffer, sizeof buffer);
    if (count > 0) {
      // Each read is one chunk: the chunk that would cross the limit is not kept.
      if (!tooLarge_) {
        if (out_.size() + count > limit_) {
          tooLarge_ = true;
          killChild();
        } else {
          out_.add(buffer, count);
        }
      }
      if (count < qsizetype(sizeof buffer)) return;
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EAGAIN) return;
    dropNotifier(outNotifier_);
    closeFd(outFd_);
    finishIfDone();
    return;
  }
}

void ChildRun::readErrors() {
  char buffer[kReadSize];
  for (;;) {
    const ssize_t count = ::read(errFd_, buffer, sizeof buffer);
    if (count > 0) {
      if (errorChunks_) errorChunks_(QByteArray(buffer, count));
      errors_.add(buffer, count);
      if (count < qsizetype(sizeof buffer)) return;
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EAGAIN) return;
    dropNotifier(errNotifier_);
    closeFd(errFd_);
    finishIfDone();
    return;
  }
}

void ChildRun::writeInput() {
  while (inputWritten_ < input_.size()) {
    const ssize_t written = writeWithoutSigpipe(inFd_, input_.constData() + inputWritten_,
                                                size_t(input_.size() - inputWritten_));
    if (written > 0) {
      inputWritten_ += written;
      continue;
    }
    if (written < 0 && errno == EAGAIN) {
      if (!inNotifier_) {
        inNotifier_ = std::make_unique<QSocketNotifier>(inFd_, QSocketNotifier::Write);
        connect(inNotifier_.get(), &QSocketNotifier::activated, this, [this] { writeInput(); });
      }
      return;
    }
    break;  // the child did not read its input: nothing to do about it
  }
  closeInput();
}

void ChildRun::closeInput() {
  dropNotifier(inNotifier_);
  closeFd(inFd_);
  input_.clear();
}

void ChildRun::reap() {
  if (exited_) return;
  int status = 0;
  pid_t reaped;
  do {
    reaped = ::waitpid(pid_, &status, WNOHANG);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == 0) return;
  if (reaped == pid_) {
    if (WIFEXITED(status)) {
      exitCode_ = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      exitCode_ = -WTERMSIG(status);
    }
  }
  // From here on the process id may belong to someone else: nothing signals it any more.
  exited_ = true;
  dropNotifier(exitNotifier_);
  closeFd(exitFd_);
  if (exitPoll_) exitPoll_->stop();
  if (timeoutTimer_) timeoutTimer_->stop();
  // Usually the pipes are at their end already: finish now, without a turn of the event loop each.
  if (outFd_ >= 0) readOutput();
  if (errFd_ >= 0) readErrors();
  if (finished_) return;
  // A grandchild that inherited the output pipes could keep them open for as long as it lives;
  // what it prints after this bound is not waited for.
  if (outFd_ >= 0 || errFd_ >= 0) {
    streamBound_ = clock_.makeTimer(false, [this] { finish(); });
    streamBound_->start(kStreamBound);
  }
  finishIfDone();
}

void ChildRun::stop() {
  if (exited_ || finished_) return;
  stopped_ = true;
  // The child leads its own process group: stopping it freezes every process of its tree that
  // stayed in it. A descendant that started a session of its own left the group, but its
  // parentage still names it: each is held through a pidfd (so a pid reused meanwhile is never
  // hit) and stopped, and the tree is listed again until no new one appears; then all are killed.
  ::kill(-pid_, SIGSTOP);
  ::kill(pid_, SIGSTOP);
  std::vector<int> held;
  QSet<pid_t> seen;
  for (int round = 0; round < kTreeRounds; ++round) {
    bool found = false;
    for (const auto& [pid, stat] : descendantsOf(pid_)) {
      if (seen.contains(pid)) continue;
      const int pidfd = pidfdOpen(pid);
      if (pidfd < 0) continue;  // gone already, or a kernel without pidfds
      const auto now = processStat(pid);
      if (!now || now->started != stat.started) {  // the pid was reused after the listing
        ::close(pidfd);
        continue;
      }
      pidfdSignal(pidfd, SIGSTOP);
      held.push_back(pidfd);
      seen.insert(pid);
      found = true;
    }
    if (!found) break;
  }
  for (const int pidfd : held) {
    pidfdSignal(pidfd, SIGKILL);
    ::close(pidfd);
  }
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
}

void ChildRun::timeOut() {
  if (exited_ || finished_) return;
  timedOut_ = true;
  killChild();
}

void ChildRun::killChild() {
  if (!exited_) ::kill(pid_, SIGKILL);
}

void ChildRun::finishIfDone() {
  if (exited_ && outFd_ < 0 && errFd_ < 0) finish();
}

void ChildRun::finish() {
  if (finished_) return;
  finished_ = true;
  if (timeoutTimer_) timeoutTimer_->stop();
  if (streamBound_) streamBound_->stop();
  dropNotifier(outNotifier_);
  dropNotifier(errNotifier_);
  closeFd(outFd_);
  closeFd(errFd_);
  closeInput();
  SpawnResult result{exitCode_, out_.take(), errors_.take(), tooLarge_, timedOut_,
                     stopped_};
  auto done = std::move(done_);
  deleteLater();
  done(std::move(result));
}

}  // namespace vexa
