#include "vexa/app/startup/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa_chat/src/base/clock.h"

namespace vexa {
namespace {

// A socket file left at the path the way a killed process leaves it: bound, never removed.
void leaveStaleSocket(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const QByteArray native = QFile::encodeName(path);
  ASSERT_LT(size_t(native.size()), sizeof address.sun_path);
  std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

// The first copy of a settings folder takes the requests of later ones, whether its socket sits
// in the folder or, for a folder whose path is too long for a socket address, under the runtime
// folder; a stale socket of a killed copy is replaced.
TEST(SingleInstanceTest, LaterCopiesHandTheirRequestsToTheFirst) {
  QTemporaryDir root;
  QTemporaryDir runtime;
  testing::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path());
  const QString shortFolder = root.filePath(QStringLiteral("vexa"));
  const QString longFolder = root.filePath(QString(120, u'l') + QStringLiteral("/vexa"));
  struct Case {
    const char* name;
    QString folder;
    QString socket;
  };
  const QString longSocket = SingleInstance::socketPathFor(longFolder);
  const Case cases[] = {
      {"short path", shortFolder, shortFolder + QStringLiteral("/vexa.socket")},
      {"long path", longFolder, longSocket},
  };
  EXPECT_TRUE(longSocket.startsWith(runtime.path() + QStringLiteral("/vexa-")));
  EXPECT_LE(QFile::encodeName(longSocket).size(), 107);
  EXPECT_NE(SingleInstance::socketPathFor(longFolder + QStringLiteral("2")), longSocket);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SingleInstance::socketPathFor(c.folder), c.socket);
    ASSERT_TRUE(QDir().mkpath(c.folder));
    leaveStaleSocket(c.socket);

    SingleInstance first(c.folder);
    ASSERT_TRUE(first.claim());
    QStringList requests;
    QObject::connect(&first, &SingleInstance::requested, [&requests](const QString& path) { requests << path; });
    struct stat status = {};
    ASSERT_EQ(::stat(QFile::encodeName(c.socket).constData(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0077, 0u);

    SingleInstance later(c.folder);
    ASSERT_FALSE(later.claim());
    testing::waitFor(later.send(QStringLiteral("/work/repository"), systemClock()));
    testing::waitFor(later.send(std::nullopt, systemClock()));
    ASSERT_TRUE(testing::waitUntil([&] { return requests.size() == 2; }));
    EXPECT_EQ(requests[0], QStringLiteral("/work/repository"));
    EXPECT_TRUE(requests[1].isNull());
  }
}

}  // namespace
}  // namespace vexa
