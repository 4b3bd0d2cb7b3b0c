#include "vexa/app/restoration/archive_file_stamp.h"

#include <QFile>

#include <sys/stat.h>

namespace vexa {

namespace {

qint64 micros(const timespec& time) {
  return static_cast<qint64>(time.tv_sec) * 1'000'000 + time.tv_nsec / 1000;
}

}  // namespace

std::optional<FileStamp> regularFileStamp(const QString& path) {
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return FileStamp{static_cast<qint64>(status.st_size), micros(status.st_ctim),
                   micros(status.st_mtim)};
}

}  // namespace vexa
