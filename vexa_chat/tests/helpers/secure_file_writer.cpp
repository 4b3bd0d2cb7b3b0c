// Writes one store over and over until it is killed: "secure_file_writer FILE PURPOSE".
// Prints the number of each record once its write has completed. The store key comes from the
// settings folder named by VEXA_SETTINGS, as in the application.
#include <QCoreApplication>
#include <QCoroTask>
#include <QStringList>
#include <QTimer>
#include <cstdio>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/storage/secure_file.h"

namespace {

// A record large enough that a kill often lands in the middle of a write.
QString recordText(int index) {
  return QStringLiteral("record %1 ").arg(index) + QString(60'000, QChar(u'a' + index % 26));
}

QCoro::Task<void> writeForever(QString file, QString purpose) {
  vexa::SecureFile store(file, purpose);
  for (int index = 0;; ++index) {
    try {
      co_await store.write(recordText(index));
    } catch (const vexa::Failure& failure) {
      std::fprintf(stderr, "%s\n", failure.what());
      QCoreApplication::exit(1);
      co_return;
    }
    std::printf("%d\n", index);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = app.arguments();
  if (arguments.size() != 3) {
    std::fprintf(stderr, "usage: secure_file_writer FILE PURPOSE\n");
    return 2;
  }
  QTimer::singleShot(0, [&] { writeForever(arguments[1], arguments[2]); });
  return app.exec();
}
