#include "vexa/main/host_window_support_channel.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoroTask>
#include <QImage>
#include <QTemporaryDir>

#include "launcher/window_support_calls.h"
#include "testing/test_support.h"

namespace vexa {
namespace {

// The application's end of the channel, served by the launcher's handler in the same process.
TEST(HostWindowSupportChannelTest, CarriesAnswersErrorsAndRefusals) {
  HostWindowSupportChannel channel(&handleWindowSupportCall);

  try {
    vexa::testing::waitFor(channel.call(QStringLiteral("trashItem"), QVariant(42)));
    FAIL() << "an error reply must fail";
  } catch (const ChannelError& error) {
    EXPECT_EQ(error.code(), QStringLiteral("invalid_path"));
    EXPECT_EQ(error.message(), QStringLiteral("Not an absolute path"));
  }
  try {
    vexa::testing::waitFor(channel.call(QStringLiteral("readPastedFiles")));
    FAIL() << "an unserved method must fail";
  } catch (const ChannelNotImplemented& error) {
    EXPECT_EQ(error.method(), QStringLiteral("readPastedFiles"));
  }

  QTemporaryDir folder;
  const QVariant holders = vexa::testing::waitFor(
      channel.call(QStringLiteral("processesUsingFile"), folder.filePath(QStringLiteral("none"))));
  EXPECT_EQ(holders.typeId(), QMetaType::QVariantList);
  EXPECT_TRUE(holders.toList().isEmpty());

  QImage image(2, 2, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "PNG"));
  vexa::testing::waitFor(channel.call(QStringLiteral("copyImagePng"), png));
  EXPECT_EQ(vexa::testing::waitFor(channel.call(QStringLiteral("readImagePng"))).toByteArray(), png);
}

TEST(HostWindowSupportChannelTest, WithoutALauncherNothingIsServed) {
  HostWindowSupportChannel channel({});
  EXPECT_THROW(vexa::testing::waitFor(channel.call(QStringLiteral("trashItem"), QStringLiteral("/x"))),
               ChannelNotImplemented);
}

}  // namespace
}  // namespace vexa
