#include <gtest/gtest.h>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/chat/chat_attachment.h"

using namespace vexa;

namespace {

QByteArray pngHeader(quint32 width, quint32 height, qsizetype size = 24) {
  QByteArray bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  for (quint32 v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) bytes.append(char((v >> shift) & 0xff));
  bytes.resize(size, '\0');
  return bytes;
}

ChatImage image(const QString& label, qsizetype bytes = 24) { return {label, pngHeader(1, 1, bytes)}; }

}  // namespace

TEST(ChatAttachment, TextIsStrippedAndCut) {
  const ChatAttachment longText(ChatAttachmentKind::file, "t", "p",
                                QString(ChatAttachment::maxText + 1, 'x'));
  EXPECT_EQ(longText.text(), QString(ChatAttachment::maxText, 'x') + "\n… 1 more characters");
  // Stored and read back, again and again, it stays the same text.
  ChatAttachment stored = longText;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    stored = *ChatAttachment::fromJson(stored.toJson());
    EXPECT_EQ(stored, longText);
  }
  // Only the cut's own note is kept that way: other text past the limit is cut as usual.
  Json forged = longText.toJson();
  forged["text"] = toStd(QString(ChatAttachment::maxText, 'x') + "\n… 1 more characters and then some");
  EXPECT_EQ(ChatAttachment::fromJson(forged)->text(), QString(ChatAttachment::maxText, 'x') + "\n… 34 more characters");
  EXPECT_EQ(ChatAttachment::file("/a/b.txt", "short  \n\n").text(), "short");

  const ChatAttachment invisible = ChatAttachment::paste("Pasted text #1", "\u200b\u200e\ufeff");
  EXPECT_EQ(invisible.text(), "");
  EXPECT_EQ(invisible.invisibleRemoved(), 3);
  // Title and path are kept as given.
  const ChatAttachment kept(ChatAttachmentKind::file, " ti\u200btle ", "pa\u200bth", "a\u200bb");
  EXPECT_EQ(kept.title(), " ti\u200btle ");
  EXPECT_EQ(kept.path(), "pa\u200bth");
  EXPECT_EQ(kept.text(), "ab");
  EXPECT_EQ(kept.invisibleRemoved(), 1);

  const ChatAttachment four(ChatAttachmentKind::golden, "g", "p", "", {image("a"), image("b"), image("c"), image("d")});
  EXPECT_EQ(four.images(), QList<ChatImage>({image("a"), image("b"), image("c")}));
}

TEST(ChatAttachment, NamedConstructorsTitleAndDescribe) {
  const ChatAttachment hunk = ChatAttachment::hunk("@@ -1 +1 @@\n-a\n+b", "src\\x/main.cpp");
  EXPECT_EQ(hunk.kind(), ChatAttachmentKind::hunk);
  EXPECT_EQ(hunk.title(), "main.cpp · @@ -1 +1 @@");
  EXPECT_EQ(ChatAttachment::hunk("@@ only @@", "a/").title(), " · @@ only @@");

  const ChatAttachment image = ChatAttachment::image("Screenshot", "png", 640, 480);
  EXPECT_EQ(image.kind(), ChatAttachmentKind::region);
  EXPECT_EQ(image.title(), "Screenshot · 640×480");
  EXPECT_EQ(image.path(), "Screenshot");
  EXPECT_EQ(image.text(), "The attached image is Screenshot (640×480 pixels).");
  EXPECT_EQ(image.images(), QList<ChatImage>({{"Screenshot", "png"}}));

  const ChatAttachment region =
      ChatAttachment::region("/img/shot.png", "png", QRect(10, 20, 30, 40), 800, 600);
  EXPECT_EQ(region.title(), "shot.png · 30×40 at 10,20");
  EXPECT_EQ(region.text(),
            "The attached image is the region x=10, y=20, width=30, height=40 of /img/shot.png "
            "(800×600 pixels), in the image's own pixels.");
  EXPECT_EQ(region.images().first().label, "Region of shot.png");

  const ChatAttachment golden = ChatAttachment::golden(
      {{"Expected", "1"}, {"Actual", "2"}, {"Difference", "3"}}, "test/goldens/button.png");
  EXPECT_EQ(golden.title(), "button.png");
  EXPECT_EQ(golden.text(),
            "A golden test failed for test/goldens/button.png. The attached images are, in order: "
            "expected, actual, difference.");
  EXPECT_EQ(golden.prompt(), golden.text());

  const ChatAttachment paste = ChatAttachment::paste("Pasted text #2", "\n  first   line \nsecond");
  EXPECT_EQ(paste.title(), "first line");
  EXPECT_EQ(paste.prompt(), "[Pasted text #2] (3 lines):\n```\n\n  first   line \nsecond\n```");

  const ChatAttachment reference = ChatAttachment::reference("PDF, 2 KiB", "docs/Report.PDF");
  EXPECT_EQ(reference.title(), "Report.PDF · PDF, 2 KiB");
  EXPECT_EQ(reference.prompt(),
            "Attached file docs/Report.PDF (PDF, 2 KiB), not included in this message: open it "
            "from that path.");

  EXPECT_EQ(ChatAttachment::file("a/b.md", "x ``` y").prompt(), "Attached file a/b.md:\n````\nx ``` y\n````");
  EXPECT_EQ(hunk.prompt(), "Attached diff hunk of src\\x/main.cpp:\n```diff\n@@ -1 +1 @@\n-a\n+b\n```");

  const TerminalOutput output("/repo", false, "bash", "ok\n");
  const ChatAttachment terminal = ChatAttachment::terminal(output);
  EXPECT_EQ(terminal.kind(), ChatAttachmentKind::terminal);
  EXPECT_EQ(terminal.title(), "Terminal · bash · 1 line");
  EXPECT_EQ(terminal.path(), "/repo");
  EXPECT_EQ(terminal.terminalOutput(), output);
  EXPECT_EQ(terminal.prompt(), output.prompt());
}

TEST(ChatAttachment, AboutFileNamesTheTypeAndSize) {
  struct Case {
    const char* path;
    bool text;
    const char* expected;
  } cases[] = {
      {"/x/notes.tar.gz", false, "archive, 2 KiB"},  {"/x/.gitignore", false, "file, 2 KiB"},
      {"/x/.gitignore", true, "text, 2 KiB"},        {"data.BIN", false, ".bin file, 2 KiB"},
      {"C:\\d\\Report.PDF", true, "PDF, 2 KiB"},     {"t.TSV", true, "TSV, 2 KiB"},
      {"a.numbers", false, "spreadsheet, 2 KiB"},    {"clip.webm", false, "video, 2 KiB"},
      {"x.sqlite3", false, "database, 2 KiB"},       {"notes.txt", true, "text, 2 KiB"},
      {"Makefile", false, "file, 2 KiB"},            {"drawing.svg", true, "image, 2 KiB"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChatAttachment::aboutFile(c.path, 2048, c.text), c.expected) << c.path;
  EXPECT_EQ(ChatAttachment::maxImageSize(), "3.75 MiB");
}

TEST(ChatAttachment, MessageJoinsTextAndPrompts) {
  const ChatAttachment file = ChatAttachment::file("a.txt", "x");
  const ChatAttachment emptyRegion(ChatAttachmentKind::region, "r", "p", "  ");
  EXPECT_EQ(ChatAttachment::message("  \n", {file}), file.prompt());
  EXPECT_EQ(ChatAttachment::message(" hi ", {file, emptyRegion, file}),
            "hi\n\n" + file.prompt() + "\n\n" + file.prompt());
  EXPECT_EQ(ChatAttachment::message("", {}), "");
}

TEST(ChatAttachment, ImagesOfKeepsEightWithinTheLimit) {
  QList<ChatAttachment> attachments;
  for (QString group : {"a", "b", "c"})
    attachments << ChatAttachment(ChatAttachmentKind::golden, "g", "p", "",
                                  {image(group + "1"), image(group + "2"), image(group + "3")});
  auto images = ChatAttachment::imagesOf(attachments);
  ASSERT_EQ(images.size(), 8);
  EXPECT_EQ(images.last().label, "c2");

  attachments.first() = ChatAttachment(
      ChatAttachmentKind::golden, "g", "p", "",
      {image("big", ChatAttachment::maxImageBytes + 1), image("ok", ChatAttachment::maxImageBytes)});
  images = ChatAttachment::imagesOf(attachments);
  ASSERT_EQ(images.size(), 7);
  EXPECT_EQ(images.first().label, "ok");
}

TEST(ChatImage, SizeComesFromThePngHeader) {
  EXPECT_EQ(ChatImage({"", pngHeader(640, 4000000000u)}).size(), (ChatImage::PixelSize{640, 4000000000u}));
  EXPECT_EQ(ChatImage({"", pngHeader(1, 1, 23)}).size(), std::nullopt);
  EXPECT_EQ(ChatImage({"", pngHeader(0, 5)}).size(), std::nullopt);
  EXPECT_EQ(ChatImage({"", pngHeader(5, 0)}).size(), std::nullopt);
  EXPECT_EQ(ChatImage({"", QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(40, 'j')}).size(), std::nullopt);
}

TEST(ChatAttachment, JsonRoundTripAndLenientReading) {
  const ChatAttachment golden =
      ChatAttachment::golden({{"Expected", QByteArray("\x89\x00png", 5)}}, "t/a.png");
  const Json json = golden.toJson();
  EXPECT_EQ(dumpJson(json),
            R"({"kind":"golden","title":"a.png","path":"t/a.png","text":")" + golden.text().toUtf8() +
                R"(","images":[{"label":"Expected","png":"iQBwbmc="}]})");
  EXPECT_EQ(ChatAttachment::fromJson(json), golden);

  const ChatAttachment file = ChatAttachment::file("a.txt", "x");
  EXPECT_FALSE(file.toJson().contains("images"));
  EXPECT_EQ(ChatAttachment::fromJson(file.toJson()), file);
  const ChatAttachment terminal = ChatAttachment::terminal(TerminalOutput("/r", false, "t", "x"));
  EXPECT_EQ(terminal.toJson(), Json::object());

  for (const char* bad : {R"({})", R"([])", R"("file")",
                          R"({"kind":"terminal","title":"","path":"","text":""})",
                          R"({"kind":"movie","title":"","path":"","text":""})",
                          R"({"kind":"file","title":"","path":"","text":3})",
                          R"({"kind":"file","title":"","path":""})"})
    EXPECT_EQ(ChatAttachment::fromJson(parseJson(QByteArray(bad))), std::nullopt) << bad;

  // Unreadable image elements are skipped; four images read back as three; text is cut again.
  const auto read = ChatAttachment::fromJson(parseJson(QByteArray(
      R"({"kind":"region","title":"t","path":"p","text":"x\u200b  ","images":[)"
      R"(1,{"label":"no png"},{"label":"a","png":""},{"label":"b","png":"YQ=="},)"
      R"({"label":"c","png":"Yg=="},{"label":"d","png":"Yw=="}]})")));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text(), "x");
  EXPECT_EQ(read->images(), QList<ChatImage>({{"a", ""}, {"b", "a"}, {"c", "b"}}));

  EXPECT_THROW(ChatAttachment::fromJson(parseJson(QByteArray(
                   R"({"kind":"file","title":"","path":"","text":"","images":{}})"))),
               FormatError);
  EXPECT_THROW(ChatAttachment::fromJson(parseJson(QByteArray(
                   R"({"kind":"file","title":"","path":"","text":"","images":[{"label":"a","png":"*!"}]})"))),
               FormatError);
}
