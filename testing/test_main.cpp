#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <QtGlobal>
#include <chrono>
#include <memory>

#ifdef VEXA_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

bool poolThreadsRemain() {
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile name(tasks.filePath(task) + QStringLiteral("/comm"));
    if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("Thread (pooled)")) return true;
  }
  return false;
}

// A git child still running or not yet reaped; other children (a test's daemons) are left alone.
bool gitChildrenRemain() {
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile children(tasks.filePath(task) + QStringLiteral("/children"));
    if (!children.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& pid : children.readAll().split(' ')) {
      if (pid.trimmed().isEmpty()) continue;
      QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
      if (!stat.open(QIODevice::ReadOnly)) continue;
      const QByteArray line = stat.readAll();
      const qsizetype close = line.lastIndexOf(')');
      if (line.contains("(git)") || (close > 0 && line.mid(close + 2, 1) == "Z")) return true;
    }
  }
  return false;
}

// Git runs a test left going (a model it dropped) are reaped on the event loop, so they end and free
// what they hold instead of being reported as leaked.
void endChildRuns() {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (gitChildrenRemain() && std::chrono::steady_clock::now() < limit) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  for (int turn = 0; turn < 10; ++turn) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Qt's pool threads report themselves done before their thread-local state is destroyed (OpenSSL's
// random generator, the cipher context): waiting for the threads themselves to end keeps the leak
// check from seeing that state half freed.
void endPoolThreads() {
  QThreadPool::globalInstance()->waitForDone();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (poolThreadsRemain() && std::chrono::steady_clock::now() < limit) QThread::msleep(1);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef VEXA_TEST_GUI
  // Widget tests never need a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
  ::testing::InitGoogleTest(&argc, argv);
  TestApplication app(argc, argv);
  const int result = RUN_ALL_TESTS();
  endChildRuns();
  endPoolThreads();
  return result;
}
