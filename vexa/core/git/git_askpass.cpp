#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vexa/core/git/git_prompts.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {

namespace {

// Run by git or ssh with the question as its first argument. The only channel to the application
// is the private folder: the question goes out as a request file, the answer comes back through
// a named pipe that only this user can open.
const char kAskpassText[] = R"sh(#!/bin/sh
dir=$VEXA_PROMPT_DIR
[ -n "$dir" ] && [ -d "$dir" ] || exit 1
n=$$
pipe="$dir/resp-$n"
mkfifo -m 600 "$pipe" || exit 1
trap 'rm -f "$pipe" "$dir/req-$n.tmp"' EXIT
trap 'exit 1' HUP INT TERM
printf '%s\n%s' "$VEXA_PROMPT_SESSION" "$1" > "$dir/req-$n.tmp" || exit 1
mv -f "$dir/req-$n.tmp" "$dir/req-$n" || exit 1
answer=$(cat "$pipe")
case $answer in
  ok:*) printf '%s\n' "${answer#ok:}"; exit 0 ;;
esac
exit 1
)sh";

// A git credential helper that answers with the token kept in the file its first argument names.
// It prints a user name only where the address carried none.
const char kHelperText[] = R"sh(#!/bin/sh
[ "$2" = get ] || exit 0
username=
while IFS= read -r line; do
  case $line in
    username=*) username=${line#username=} ;;
    '') break ;;
  esac
done
[ -r "$1" ] || exit 0
[ -n "$username" ] || printf 'username=x-access-token\n'
printf 'password=%s\n' "$(cat "$1")"
)sh";

bool writeExecutable(const QString& path, const char* text) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
  const QByteArray bytes(text);
  const bool written = file.write(bytes) == bytes.size();
  file.close();
  return written && ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

bool isFifo(const QByteArray& path) {
  struct stat info {};
  return ::lstat(path.constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// Writes one answer into a script's pipe. Opening a pipe for writing without blocking fails
// until the script opened its end, so it tries again on the clock until the pipe or its script
// is gone.
struct PipeAnswer {
  QByteArray path;
  QByteArray bytes;
  pid_t script = 0;
  Clock* clock = nullptr;
  std::weak_ptr<int> bridge;

  static void attempt(std::shared_ptr<PipeAnswer> self) {
    if (self->bridge.expired() || !isFifo(self->path)) return;
    const int fd = ::open(self->path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      if (errno != ENXIO) return;
      // The script gave up without removing its pipe (killed with its git): nobody will read.
      if (self->script > 0 && ::kill(self->script, 0) != 0 && errno == ESRCH) {
        ::unlink(self->path.constData());
        return;
      }
      self->clock->after(GitPrompts::kPipeRetry).then([self] { attempt(self); });
      return;
    }
    // Answers are far below the pipe's buffer: written whole at once.
    qsizetype offset = 0;
    while (offset < self->bytes.size()) {
      const ssize_t n = ::write(fd, self->bytes.constData() + offset, size_t(self->bytes.size() - offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      offset += n;
    }
    ::close(fd);
  }
};

}  // namespace

class GitPrompts::Session : public GitPromptSession {
 public:
  QString id_;
  GitPromptOrigin origin;
  std::optional<GitPromptRetry> retry;
  int pending = 0;
  std::vector<OneShot<>> idleWaiters;
  std::function<void()> closeAction;

  QString id() const override { return id_; }
  QCoro::Task<void> idle() override {
    if (pending == 0) co_return;
    OneShot<> waiter;
    idleWaiters.push_back(waiter);
    co_await waiter;
  }
  std::optional<GitPromptRetry> takeRetry() override { return std::exchange(retry, std::nullopt); }
  void close() override {
    if (auto action = std::exchange(closeAction, nullptr)) action();
  }
  void settle() {
    if (--pending > 0) return;
    for (auto& waiter : std::exchange(idleWaiters, {})) waiter.complete();
  }
};

namespace {

const QString kFolderLock = QStringLiteral("lock");

void removeAbandonedPromptFolders(const QString& temporary, WallTime now) {
  const QDir base(temporary);
  const QStringList names = base.entryList({QStringLiteral("vexa-prompts-*")}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
  for (const QString& name : names) {
    const QString folder = base.filePath(name);
    struct stat status = {};
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::getuid()) {
      continue;
    }
    const FileLock lock = FileLock::tryLock(folder + QLatin1Char('/') + kFolderLock, false);
    bool abandoned = lock.taken();
    if (lock.outcome() == FileLock::Outcome::unsupported && lock.error() == ENOENT) {
      // No lock file: a folder of an older run, or one being made this moment.
      const auto age = now - WallTime(std::chrono::seconds(status.st_mtime));
      abandoned = age > std::chrono::minutes(1);
    }
    if (abandoned) QDir(folder).removeRecursively();
  }
}

}  // namespace

GitPrompts::GitPrompts(Clock& clock, bool allowed) : clock_(clock), allowed_(allowed) {}

GitPrompts::~GitPrompts() {
  timer_.reset();
  if (folder_) QDir(*folder_).removeRecursively();
}

std::optional<QString> GitPrompts::folder() {
  if (!allowed_ || disposed_) return std::nullopt;
  if (folder_) return folder_;
  // Folders of runs that ended without removing theirs can hold answers.
  removeAbandonedPromptFolders(QDir::tempPath(), clock_.now());
  QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/vexa-prompts-XXXXXX"));
  // mkdtemp makes the folder 0700.
  if (!::mkdtemp(pattern.data())) {
    throw FileSystemError(QStringLiteral("Could not make the folder for Git sign-in prompts."),
                          QFile::decodeName(pattern), errno);
  }
  const QString made = QFile::decodeName(pattern);
  folderLock_ = FileLock::tryLock(made + QLatin1Char('/') + kFolderLock, true);
  if (!writeExecutable(made + QLatin1Char('/') + kScript, kAskpassText) ||
      !writeExecutable(made + QLatin1Char('/') + kCredentialHelper, kHelperText)) {
    QDir(made).removeRecursively();
    throw FileSystemError(QStringLiteral("Could not write the Git sign-in prompt script."), made);
  }
  folder_ = made;
  return folder_;
}

QCoro::Task<QMap<QString, QString>> GitPrompts::environment() {
  const auto made = folder();
  if (!made) co_return {};
  const QString script = *made + QLatin1Char('/') + kScript;
  QString display = QProcessEnvironment::systemEnvironment().value(QStringLiteral("DISPLAY"));
  if (display.isEmpty()) display = QStringLiteral(":0");
  QMap<QString, QString> variables;
  // git asks GIT_ASKPASS first and core.askPass next; without it a user's own askpass program
  // would answer instead of the bridge.
  variables.insert(QStringLiteral("GIT_ASKPASS"), script);
  variables.insert(QStringLiteral("SSH_ASKPASS"), script);
  variables.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
  variables.insert(QStringLiteral("DISPLAY"), display);
  variables.insert(QStringLiteral("VEXA_PROMPT_DIR"), *made);
  co_return variables;
}

std::shared_ptr<GitPromptSession> GitPrompts::open(const GitPromptOrigin& origin) {
  auto release = lease();
  auto session = std::make_shared<Session>();
  session->id_ = QString::number(++sessionCounter_);
  session->origin = origin;
  sessions_.insert(session->id_, session);
  const QString id = session->id_;
  const Session* raw = session.get();
  std::weak_ptr<int> alive = alive_;
  session->closeAction = [this, id, raw, alive, release] {
    if (!alive.expired()) {
      // Only while it is still the registered one.
      if (auto found = sessions_.find(id); found != sessions_.end() && found->lock().get() == raw) {
        sessions_.erase(found);
      }
    }
    release();
  };
  return session;
}

std::function<void()> GitPrompts::lease() {
  ++leases_;
  if (!timer_) {
    timer_ = clock_.makeTimer(true, [this] { scan(); });
    timer_->start(kScanInterval);
  }
  auto released = std::make_shared<bool>(false);
  std::weak_ptr<int> alive = alive_;
  return [this, released, alive] {
    if (*released || alive.expired()) return;
    *released = true;
    if (--leases_ > 0) return;
    timer_.reset();
    remembered_.clear();
  };
}

void GitPrompts::attach(const QObject* window, std::shared_ptr<GitPromptPresenter> presenter,
                        GitPromptShows shows) {
  detach(window);
  attached_.append(Attached{window, std::move(presenter), std::move(shows)});
}

void GitPrompts::detach(const QObject* window) {
  attached_.removeIf([window](const Attached& a) { return a.window == window; });
  if (lastWindow_ == window) lastWindow_ = nullptr;
}

void GitPrompts::touch(const QObject* window) {
  for (const Attached& a : attached_) {
    if (a.window == window) lastWindow_ = window;
  }
}

QCoro::Task<void> GitPrompts::dispose() {
  disposed_ = true;
  remembered_.clear();
  timer_.reset();
  alive_ = std::make_shared<int>(0);  // pending pipe answers stop trying
  if (folder_) QDir(*folder_).removeRecursively();
  folder_.reset();
  folderLock_ = FileLock();
  co_return;
}

void GitPrompts::scan() {
  if (scanning_ || !folder_ || disposed_) return;
  scanning_ = true;
  static const QRegularExpression request(QStringLiteral("^req-(\\d+)\\z"));
  try {
    const QDir dir(*folder_);
    // Without following links: a link planted in the folder is never read.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& entry : entries) {
      const auto match = request.match(entry.fileName());
      if (!match.hasMatch() || !entry.isFile() || entry.isSymLink()) continue;
      QFile file(entry.filePath());
      if (!file.open(QIODevice::ReadOnly)) continue;
      const QString content = QString::fromUtf8(file.readAll());
      file.close();
      file.remove();
      QString sessionId;
      QString text = content;
      if (const qsizetype newline = content.indexOf(QLatin1Char('\n')); newline >= 0) {
        sessionId = content.left(newline);
        text = content.mid(newline + 1);
      }
      std::shared_ptr<Session> session = sessions_.value(sessionId).lock();
      std::optional<GitPromptOrigin> origin;
      if (session) origin = session->origin;
      // Started without waiting; each answer goes to its own pipe.
      answer(match.captured(1), GitPrompt::parse(text, origin), std::move(session));
    }
  } catch (...) {
    // The next tick tries again.
  }
  scanning_ = false;
}

std::shared_ptr<GitPromptPresenter> GitPrompts::presenterFor(const std::optional<QString>& folder) const {
  const Attached* chosen = nullptr;
  const Attached* last = nullptr;
  for (const Attached& a : attached_) {
    if (a.window == lastWindow_) last = &a;
  }
  if (folder && last && last->shows && last->shows(*folder)) chosen = last;
  if (!chosen && folder) {
    for (const Attached& a : attached_) {
      if (a.shows && a.shows(*folder)) {
        chosen = &a;
        break;
      }
    }
  }
  if (!chosen) chosen = last;
  if (chosen && chosen->presenter) return chosen->presenter;
  return attached_.isEmpty() ? nullptr : attached_.last().presenter;
}

QCoro::Task<void> GitPrompts::answer(QString number, GitPrompt prompt, std::shared_ptr<Session> session) {
  std::optional<QString> reply;
  std::weak_ptr<int> alive = alive_;
  if (prompt.kind == GitPromptKind::credential && prompt.target && remembered_.contains(*prompt.target)) {
    reply = remembered_.take(*prompt.target);
  } else if (prompt.kind != GitPromptKind::other) {
    const auto presenter = presenterFor(prompt.origin ? prompt.origin->folder : std::nullopt);
    if (session) ++session->pending;
    std::optional<GitPromptAnswer> given;
    if (presenter) {
      try {
        auto asked = presenter->present(prompt);
        given = co_await std::move(asked);
      } catch (...) {
        given.reset();
      }
    }
    // The retry is in place before idle waiters resume.
    if (given && given->retry && session) session->retry = given->retry;
    if (session) session->settle();
    if (alive.expired()) co_return;
    if (given && !given->retry) {
      reply = given->text;
      if (prompt.asksUsername() && given->text && given->password && prompt.target) {
        QString target = *prompt.target;
        const qsizetype scheme = target.indexOf(QLatin1String("://"));
        if (scheme >= 0 && !given->text->isEmpty()) {
          target.insert(scheme + 3, *given->text + QLatin1Char('@'));
        }
        remembered_.insert(target, *given->password);
      }
    }
  }
  if (alive.expired() || !folder_) co_return;
  writeAnswer(number, reply);
}

void GitPrompts::writeAnswer(const QString& number, std::optional<QString> text) {
  auto pipe = std::make_shared<PipeAnswer>();
  pipe->path = QFile::encodeName(*folder_ + QStringLiteral("/resp-") + number);
  pipe->bytes = text ? QByteArray("ok:") + text->toUtf8() : QByteArray("cancel");
  pipe->script = pid_t(number.toLongLong());
  pipe->clock = &clock_;
  pipe->bridge = alive_;
  PipeAnswer::attempt(std::move(pipe));
}

}  // namespace vexa
