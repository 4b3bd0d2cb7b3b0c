#pragma once

#include <QString>
#include <exception>
#include <string>

namespace vexa {

// The base of every failure the application raises. Each carries a whole sentence that a screen
// shows unchanged (through describeError).
class Failure : public std::exception {
 public:
  explicit Failure(QString message);
  const QString& message() const { return message_; }
  // The text form logs print: "<Kind>: <message>". Screens show message() (describeError).
  virtual QString toString() const;
  virtual QString kind() const { return QStringLiteral("Failure"); }
  const char* what() const noexcept override;

 private:
  QString message_;
  mutable std::string what_;
};

// A file-system operation failed on a path.
class FileSystemError : public Failure {
 public:
  FileSystemError(QString message, QString path, int osError = 0);
  const QString& path() const { return path_; }
  int osError() const { return osError_; }
  QString kind() const override { return QStringLiteral("FileSystemException"); }
  QString toString() const override;

 private:
  QString path_;
  int osError_;
};

// An argument was not acceptable.
class ArgumentError : public Failure {
 public:
  ArgumentError(QString message, QString name = {}, QString value = {});
  const QString& name() const { return name_; }
  const QString& value() const { return value_; }
  QString kind() const override { return QStringLiteral("ArgumentError"); }

 private:
  QString name_;
  QString value_;
};

// The operation is not allowed in the current state ("Pair this host first.").
class StateError : public Failure {
 public:
  using Failure::Failure;
  QString kind() const override { return QStringLiteral("StateError"); }
};

// Stored or received text could not be read ("Invalid session identity").
class FormatError : public Failure {
 public:
  using Failure::Failure;
  QString kind() const override { return QStringLiteral("FormatException"); }
};

// The operation is not available here.
class UnsupportedError : public Failure {
 public:
  using Failure::Failure;
  QString kind() const override { return QStringLiteral("UnsupportedError"); }
};

// A program could not be started (not found, folder missing, not executable).
class ProcessStartError : public Failure {
 public:
  ProcessStartError(QString message, QString executable, int osError = 0);
  const QString& executable() const { return executable_; }
  int osError() const { return osError_; }
  QString kind() const override { return QStringLiteral("ProcessException"); }

 private:
  QString executable_;
  int osError_;
};

// A call over a channel to another process failed.
class ChannelError : public Failure {
 public:
  ChannelError(QString code, QString message);
  const QString& code() const { return code_; }
  QString kind() const override { return QStringLiteral("PlatformException"); }
  QString toString() const override;

 private:
  QString code_;
};

// The sentence of errno, as the operating system words it.
QString osErrorText(int osError);

// A FileSystemError from the current errno.
[[noreturn]] void throwFileSystemError(const QString& message, const QString& path);

}  // namespace vexa
