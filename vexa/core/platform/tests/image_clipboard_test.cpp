#include <gtest/gtest.h>

#include <QCoroTask>
#include <functional>

#include "testing/test_support.h"
#include "vexa/core/platform/image_clipboard.h"
#include "vexa/core/platform/window_support_channel.h"
#include "vexa_chat/src/base/failure.h"

using namespace vexa;

namespace {

// A launcher end that answers each call with the given function and records what was called.
class FakeChannel : public WindowSupportChannel {
 public:
  std::function<QVariant(const QString&, const QVariant&)> answer;
  QStringList methods;
  QVariant lastArgument;

  QCoro::Task<QVariant> call(QString method, QVariant argument) override {
    methods << method;
    lastArgument = argument;
    co_return answer(method, argument);
  }
};

// The shared waitFor cannot drive a task without a value yet, so the write answers one.
QCoro::Task<bool> write(const ImageClipboard& clipboard, QByteArray png) {
  co_await clipboard.writePng(std::move(png));
  co_return true;
}

QString writeFailure(const ImageClipboard& clipboard) {
  try {
    vexa::testing::waitFor(write(clipboard, QByteArray("\x89PNG")));
  } catch (const StateError& error) {
    return error.message();
  }
  return QStringLiteral("<no failure>");
}

}  // namespace

TEST(ImageClipboard, WithoutAChannelReadsNothingAndCannotCopy) {
  ImageClipboard clipboard;
  EXPECT_FALSE(vexa::testing::waitFor(clipboard.readPng()).has_value());
  EXPECT_EQ(writeFailure(clipboard),
            QStringLiteral("Unable to copy image to the system clipboard: No implementation found "
                           "for method copyImagePng on channel dev.vexa/window_support"));
}

TEST(ImageClipboard, PassesBytesOverTheChannel) {
  FakeChannel channel;
  channel.answer = [](const QString& method, const QVariant&) {
    return method == QStringLiteral("readImagePng") ? QVariant(QByteArray("\x89PNG-read"))
                                                    : QVariant();
  };
  ImageClipboard clipboard(&channel);
  EXPECT_TRUE(vexa::testing::waitFor(write(clipboard, QByteArray("\x89PNG"))));
  EXPECT_EQ(channel.lastArgument, QVariant(QByteArray("\x89PNG")));
  EXPECT_EQ(vexa::testing::waitFor(clipboard.readPng()), QByteArray("\x89PNG-read"));
  EXPECT_EQ(channel.methods, (QStringList{QStringLiteral("copyImagePng"), QStringLiteral("readImagePng")}));
}

TEST(ImageClipboard, FailuresOfTheLauncherAreWordedOrMeanNoImage) {
  FakeChannel channel;
  ImageClipboard clipboard(&channel);
  const std::vector<std::pair<std::function<QVariant(const QString&, const QVariant&)>, QString>>
      cases = {
          {[](const QString& method, const QVariant&) -> QVariant {
             throw ChannelNotImplemented(method);
           },
           QStringLiteral("No implementation found for method copyImagePng on channel "
                          "dev.vexa/window_support")},
          {[](const QString&, const QVariant&) -> QVariant {
             throw ChannelError(QStringLiteral("clipboard_busy"), QStringLiteral("The clipboard is busy"));
           },
           QStringLiteral("The clipboard is busy")},
      };
  for (const auto& [answer, text] : cases) {
    SCOPED_TRACE(text.toStdString());
    channel.answer = answer;
    EXPECT_EQ(writeFailure(clipboard),
              QStringLiteral("Unable to copy image to the system clipboard: ") + text);
    EXPECT_FALSE(vexa::testing::waitFor(clipboard.readPng()).has_value());
  }
  // No image, or an answer that is not bytes, is no image either.
  for (const QVariant& answer : {QVariant(), QVariant(QByteArray()), QVariant(QStringLiteral("png"))}) {
    channel.answer = [answer](const QString&, const QVariant&) { return answer; };
    EXPECT_FALSE(vexa::testing::waitFor(clipboard.readPng()).has_value());
  }
}
