// Loads the store key of a settings folder as the application does, with a Secret Service kept in a
// file that takes half a second to answer a lookup: "store_key_loader FOLDER SECRETS_FILE".
// Prints the key in hexadecimal.
#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <cstdio>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/storage/protected_key_source.h"

namespace {

class SlowFileSecrets : public vexa::SecretStore {
 public:
  explicit SlowFileSecrets(QString file) : file_(std::move(file)) {}
  QCoro::Task<Lookup> read(QString) override {
    QThread::msleep(500);
    QFile file(file_);
    if (!file.open(QIODevice::ReadOnly)) co_return Lookup{Found::no, {}, {}};
    co_return Lookup{Found::yes, file.readAll(), {}};
  }
  QCoro::Task<void> write(QString, QByteArray secret) override {
    QFile file(file_);
    if (!file.open(QIODevice::WriteOnly) || file.write(secret) != secret.size()) {
      throw vexa::StateError(QStringLiteral("The secrets file cannot be written."));
    }
    co_return;
  }

 private:
  QString file_;
};

QCoro::Task<void> load(QString folder, QString secrets) {
  vexa::ProtectedKeySource source(folder, std::make_shared<SlowFileSecrets>(secrets));
  try {
    const QByteArray key = co_await source.loadKey();
    std::printf("%s\n", key.toHex().constData());
    std::fflush(stdout);
    QCoreApplication::exit(0);
  } catch (const vexa::Failure& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    QCoreApplication::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = app.arguments();
  if (arguments.size() != 3) {
    std::fprintf(stderr, "usage: store_key_loader FOLDER SECRETS_FILE\n");
    return 2;
  }
  QTimer::singleShot(0, [&] { load(arguments[1], arguments[2]); });
  return app.exec();
}
