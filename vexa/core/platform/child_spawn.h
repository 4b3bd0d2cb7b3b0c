#pragma once

#include <sys/types.h>

#include <QString>
#include <QStringList>
#include <optional>

namespace vexa {

void closeFd(int& fd);
void setNonBlocking(int fd);
// A write to a pipe whose reader left raises SIGPIPE, which would end the whole application;
// this one keeps the signal away from everyone else and answers EPIPE.
ssize_t writeWithoutSigpipe(int fd, const char* data, size_t size);

// A child started with its standard streams on pipes of ours (the parent's ends, close-on-exec).
struct SpawnedChild {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
  int in = -1;  // -1 when started without input: the child reads /dev/null
  // Non-zero when it could not start (the error of the pipes, the folder or the program).
  int error = 0;
};

// Starts a program (looked up in PATH) as the leader of a session and process group of its own,
// so its whole tree can be signalled at once and it has no terminal to prompt on; signals start
// at their defaults, nothing else this process holds open is inherited. `environment` is the
// child's whole environment.
SpawnedChild spawnChild(const QString& executable, const QStringList& arguments,
                        const std::optional<QString>& folder, char** environment, bool withInput);

}  // namespace vexa
