#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/describe_error.h"
#include "vexa_chat/src/format_bytes.h"

using namespace vexa;

// A failure kind of a later subsystem, as the git gateway's are.
class LaterFailure : public Failure {
 public:
  using Failure::Failure;
  QString kind() const override { return QStringLiteral("LaterFailure"); }
};

TEST(DescribeError, EachFailureKindGivesItsSentenceOrFallback) {
  const QString denied = osErrorText(EACCES);
  struct Case {
    std::exception_ptr error;
    QString expected;
  } cases[] = {
      {std::make_exception_ptr(StateError("  Pair this host first. ")), "Pair this host first."},
      {std::make_exception_ptr(StateError(" \t ")), "The operation failed."},
      {std::make_exception_ptr(FormatError("")), "The data has an unexpected format."},
      {std::make_exception_ptr(FormatError("Invalid session identity")), "Invalid session identity"},
      {std::make_exception_ptr(FileSystemError("Cannot open file", "/a.txt", EACCES)),
       "Cannot open file: /a.txt (" + denied + ")"},
      {std::make_exception_ptr(FileSystemError("Cannot open file", "/a.txt")),
       "Cannot open file: /a.txt"},
      {std::make_exception_ptr(FileSystemError("Cannot open file", "")), "Cannot open file"},
      {std::make_exception_ptr(FileSystemError(" ", "", EACCES)),
       "File operation failed (" + denied + ")"},
      {std::make_exception_ptr(ProcessStartError("", "git")), "Could not run git."},
      {std::make_exception_ptr(ProcessStartError(" No such program ", "git")), "No such program"},
      {std::make_exception_ptr(ArgumentError("", "name")), "Invalid value."},
      {std::make_exception_ptr(ArgumentError("Name is too long.", "name")), "Name is too long."},
      {std::make_exception_ptr(std::out_of_range("index 4 out of range")), "index 4 out of range"},
      {std::make_exception_ptr(UnsupportedError("")), "This is not supported."},
      {std::make_exception_ptr(UnsupportedError("Preview needs macOS.")), "Preview needs macOS."},
      {std::make_exception_ptr(ChannelError("trash_failed", "The item was not found")),
       "The item was not found"},
      {std::make_exception_ptr(LaterFailure("Local changes are present. Pull has not started.")),
       "Local changes are present. Pull has not started."},
      {std::make_exception_ptr(LaterFailure(" ")), "The operation failed."},
      {std::make_exception_ptr(Failure("The spawner is closed.")), "The spawner is closed."},
      {std::make_exception_ptr(std::runtime_error("Exception: disk full")), "disk full"},
      {std::make_exception_ptr(std::runtime_error("disk full")), "disk full"},
      {std::make_exception_ptr(42), "Unknown error."},
  };
  for (const Case& c : cases) EXPECT_EQ(describeError(c.error), c.expected) << c.expected.toStdString();
}

TEST(DescribeError, JsonSyntaxErrorsAreFormatErrors) {
  try {
    const Json parsed = Json::parse("{");
    (void)parsed;
    FAIL();
  } catch (const std::exception& error) {
    EXPECT_FALSE(describeError(error).isEmpty());
    EXPECT_NE(describeError(error), "The data has an unexpected format.");
  }
}

TEST(FormatBytes, WritesCountsForPeople) {
  const std::pair<qint64, const char*> cases[] = {
      {0, "0 bytes"},          {1, "1 byte"},           {-1, "-1 bytes"},
      {-5000, "-5000 bytes"},  {1023, "1023 bytes"},    {1024, "1 KiB"},
      {1280, "1.3 KiB"},       {1536, "1.5 KiB"},       {102400, "100 KiB"},
      {1048575, "1024 KiB"},   {102360, "100.0 KiB"},   {1048576, "1 MiB"},
      {3932160, "3.8 MiB"},    {5LL << 30, "5 GiB"},    {1LL << 40, "1 TiB"},
      {2048LL << 40, "2048 TiB"},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(formatBytes(bytes), expected) << bytes;
}
