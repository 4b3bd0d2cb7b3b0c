#include "vexa/app/diagnostics/crash_report_client.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include "vexa_chat/src/base/atomic_file.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/tokens.h"

namespace vexa {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kMaxFrames = 64;

// What the signal handler writes, prepared beforehand: a fatal signal may strike while the heap
// is locked, so the handler formats numbers itself and calls nothing but write, rename and raise.
struct SignalReport {
  char temporaryPath[4096];
  char finalPath[4096];
  char head[1024];  // up to the exception's type
  char middle[256];  // between the type and the frames
  char tail[256];   // after the frames
  char mainText[1024];
  struct sigaction previous[std::size(kSignals)];
  bool installed;
};

SignalReport signalReport{};
std::terminate_handler previousTerminate = nullptr;
CrashReportClient* activeClient = nullptr;
alignas(16) char alternateStack[64 * 1024];

const char* signalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "signal";
  }
}

void writeAll(int fd, const char* text, size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<size_t>(written);
  }
}

void writeText(int fd, const char* text) { writeAll(fd, text, std::strlen(text)); }

void writeNumber(int fd, unsigned long long value, unsigned base) {
  char digits[32];
  int count = 0;
  do {
    digits[count++] = "0123456789abcdef"[value % base];
    value /= base;
  } while (value > 0 && count < 32);
  char text[32];
  for (int i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
  writeAll(fd, text, static_cast<size_t>(count));
}

void onFatalSignal(int signal, siginfo_t*, void*) {
  const int fd = ::open(signalReport.temporaryPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    writeText(fd, signalReport.head);
    writeText(fd, signalName(signal));
    writeText(fd, signalReport.middle);
    writeText(fd, signalName(signal));
    writeText(fd, signalReport.mainText);
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    for (int i = 0; i < count; ++i) {
      writeText(fd, i == 0 ? "{\"instruction_addr\":\"0x" : ",{\"instruction_addr\":\"0x");
      writeNumber(fd, reinterpret_cast<unsigned long long>(frames[i]), 16);
      writeText(fd, "\"}");
    }
    writeText(fd, signalReport.tail);
    ::fsync(fd);
    ::close(fd);
    ::rename(signalReport.temporaryPath, signalReport.finalPath);
  }
  // Hand the signal on as if nobody had caught it, so the process still dies of it.
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (kSignals[i] == signal) ::sigaction(signal, &signalReport.previous[i], nullptr);
  }
  ::raise(signal);
}

[[noreturn]] void onTerminate() {
  if (activeClient) {
    try {
      if (auto error = std::current_exception()) activeClient->recordException(error);
    } catch (...) {
      // Nothing more can be done on the way out.
    }
  }
  // The abort that follows is this report's end, not a second crash.
  ::signal(SIGABRT, SIG_DFL);
  std::abort();
}

void copyText(char* target, size_t size, const QByteArray& text) {
  const size_t length = std::min(size - 1, static_cast<size_t>(text.size()));
  std::memcpy(target, text.constData(), length);
  target[length] = '\0';
}

QList<CrashFrame> currentFrames() {
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  QList<CrashFrame> list;
  for (int i = 0; i < count; ++i) {
    CrashFrame frame;
    frame.instructionAddress = reinterpret_cast<quint64>(frames[i]);
    list << frame;
  }
  return list;
}

CrashEvent newEvent(const CrashClientOptions& options) {
  CrashEvent event;
  event.eventId = randomHex(16);
  event.timestamp = QDateTime::currentDateTimeUtc();
  event.level = QStringLiteral("fatal");
  if (!options.environment.isEmpty()) event.environment = options.environment;
  return event;
}

}  // namespace

CrashReportClient::CrashReportClient(QObject* parent) : QObject(parent) {}

CrashReportClient::~CrashReportClient() { removeHandlers(); }

QCoro::Task<void> CrashReportClient::start(CrashClientOptions options) {
  installHandlers(options);
  started_ = true;
  co_await sendPending();
}

QCoro::Task<void> CrashReportClient::close() {
  removeHandlers();
  started_ = false;
  co_return;
}

void CrashReportClient::installHandlers(const CrashClientOptions& options) {
  removeHandlers();
  options_ = options;
  if (!options_.databasePath) return;
  makeFolders(*options_.databasePath);

  const QString id = randomHex(16);
  const QString base = QDir(*options_.databasePath).filePath(id);
  copyText(signalReport.temporaryPath, sizeof signalReport.temporaryPath,
           QFile::encodeName(base + QStringLiteral(".json.partial")));
  copyText(signalReport.finalPath, sizeof signalReport.finalPath,
           QFile::encodeName(base + QStringLiteral(".json")));
  // The JSON around the parts only known at the crash, cut from a prepared event.
  CrashEvent event = newEvent(options_);
  event.eventId = id;
  const QString typeMarker = QStringLiteral("@@type@@");
  const QString framesMarker = QStringLiteral("@@frames@@");
  CrashException exception;
  exception.type = typeMarker;
  exception.value = QStringLiteral("Fatal signal ") + typeMarker;
  event.exceptions = {exception};
  Json json = event.toJson();
  json["exception"]["values"][0]["stacktrace"]["frames"] = Json::array({framesMarker});
  const QByteArray text = dumpJson(json);
  const QByteArray typeText = typeMarker.toLatin1();
  const QByteArray framesText = '"' + framesMarker.toLatin1() + '"';
  const qsizetype type = text.indexOf(typeText);
  const qsizetype value = text.indexOf(typeText, type + typeText.size());
  const qsizetype frames = text.indexOf(framesText);
  copyText(signalReport.head, sizeof signalReport.head, text.left(type));
  copyText(signalReport.middle, sizeof signalReport.middle,
           text.mid(type + typeText.size(), value - type - typeText.size()));
  copyText(signalReport.mainText, sizeof signalReport.mainText,
           text.mid(value + typeText.size(), frames - value - typeText.size()));
  copyText(signalReport.tail, sizeof signalReport.tail, text.mid(frames + framesText.size()));

  // The first backtrace loads its unwinder; a signal handler must not be the first caller.
  void* warmUp[4];
  ::backtrace(warmUp, 4);

  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  ::sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    ::sigaction(kSignals[i], &action, &signalReport.previous[i]);
  }
  signalReport.installed = true;
  previousTerminate = std::set_terminate(onTerminate);
  activeClient = this;
}

void CrashReportClient::removeHandlers() {
  if (!signalReport.installed || activeClient != this) return;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    ::sigaction(kSignals[i], &signalReport.previous[i], nullptr);
  }
  signalReport.installed = false;
  std::set_terminate(previousTerminate);
  activeClient = nullptr;
}

QString CrashReportClient::recordException(std::exception_ptr error) {
  if (!options_.databasePath) return {};
  CrashEvent event = newEvent(options_);
  CrashException exception;
  exception.type = QStringLiteral("Uncaught exception");
  try {
    std::rethrow_exception(error);
  } catch (const Failure& failure) {
    exception.type = failure.kind();
    exception.value = failure.message();
  } catch (const std::exception& other) {
    exception.value = QString::fromLocal8Bit(other.what());
  } catch (...) {
    exception.value = QStringLiteral("An unknown exception");
  }
  exception.frames = currentFrames();
  event.exceptions = {exception};
  if (options_.beforeSend) event = options_.beforeSend(std::move(event));
  const QString path = QDir(*options_.databasePath).filePath(event.eventId + QStringLiteral(".json"));
  try {
    replaceFileAtomically(path, dumpJson(event.toJson()));
  } catch (const Failure&) {
    return {};
  }
  return path;
}

QCoro::Task<int> CrashReportClient::sendPending() {
  if (options_.dsn.isEmpty() || !options_.databasePath) co_return 0;
  if (!network_) network_ = new QNetworkAccessManager(this);
  const QDir outbox(*options_.databasePath);
  const QStringList names = outbox.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
  int sent = 0;
  for (const QString& name : names) {
    if (!started_) break;
    const QString path = outbox.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    CrashEvent event;
    try {
      event = CrashEvent::fromJson(parseJson(file.readAll()));
    } catch (const Failure&) {
      // A report that cannot be read can never be sent.
      file.remove();
      continue;
    }
    file.close();
    if (options_.beforeSend) event = options_.beforeSend(std::move(event));
    QNetworkRequest request{QUrl(options_.dsn)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(30'000);
    QNetworkReply* reply = network_->post(request, dumpJson(event.toJson()));
    OneShot<> finished;
    QObject::connect(reply, &QNetworkReply::finished, this, [finished]() mutable { finished.complete(); });
    co_await finished;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
      QFile::remove(path);
      ++sent;
    }
  }
  co_return sent;
}

}  // namespace vexa
