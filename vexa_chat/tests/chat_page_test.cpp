#include <gtest/gtest.h>

#include "vexa_chat/src/chat/chat_page.h"

using namespace vexa;

namespace {

QString marker(const QString& json) {
  return QString(QChar(0xE200)) + "visualize" + QChar(0xE202) + json + QChar(0xE201);
}

}  // namespace

TEST(ChatPage, FindsAnHtmlDocumentInAFenceAndCutsItOut) {
  const QString reply =
      "Here it is:\n\n\n```HTML\n\n  <!DOCTYPE html>\n<html><head><title>Sales &amp; costs</title>"
      "</head></html>\n````\n\n\n\nDone.";
  const QList<ChatPage> pages = ChatPage::all(reply);
  ASSERT_EQ(pages.size(), 1);
  EXPECT_EQ(pages[0].title, "Sales & costs");
  EXPECT_EQ(pages[0].path, std::nullopt);
  EXPECT_TRUE(pages[0].html.contains("<!DOCTYPE html>"));
  EXPECT_EQ(reply.mid(pages[0].start, 3), "```");
  EXPECT_EQ(reply.mid(pages[0].end - 4, 4), "````");
  EXPECT_EQ(ChatPage::without(reply, pages), "Here it is:\n\nDone.");
  EXPECT_EQ(ChatPage::without(reply, {}), reply);
}

TEST(ChatPage, OffersNoPageForOtherFences) {
  const char* replies[] = {
      "```html\n<div>x</div>\n```",
      "```html\n<html></html>\n``",
      "```html\n<html></html>",
      "```js\n<html></html>\n```",
      "```htmlx\n<html></html>\n```",
  };
  for (const char* reply : replies) {
    SCOPED_TRACE(reply);
    EXPECT_TRUE(ChatPage::all(reply).isEmpty());
  }
}

TEST(ChatPage, ReadsFileMarkersOutsideCodeAndFences) {
  const QString good = marker(R"({"path":"C:\\work\\out\\report.HTML"})");
  const QString titled = marker(R"({"path":"out/a.htm","title":"Chart"})");
  const QString reply = "See " + good + " and `" + marker(R"({"path":"b.html"})") + "` and " +
                        marker("{broken") + marker(R"({"path":"x.pdf"})") + "\n```\n" +
                        marker(R"({"path":"c.html"})") + "\n```\n" + titled;
  const QList<ChatPage> pages = ChatPage::all(reply);
  ASSERT_EQ(pages.size(), 2);
  EXPECT_EQ(pages[0].path, QString("C:\\work\\out\\report.HTML"));
  EXPECT_EQ(pages[0].title, "report.HTML");
  EXPECT_EQ(pages[0].start, 4);
  EXPECT_EQ(pages[0].end, 4 + good.size());
  EXPECT_EQ(pages[1].title, "Chart");
  EXPECT_EQ(ChatPage::file("/tmp/x/page.html").title, "page.html");
  EXPECT_TRUE(ChatPage::isHtmlPath("A.HtM"));
  EXPECT_FALSE(ChatPage::isHtmlPath("a.html.txt"));
}

TEST(ChatPage, TitlesAndSizes) {
  EXPECT_EQ(ChatPage::titleOf("<title> </title><h1 class=x>Re<b>sults</b></h1>"), "Results");
  EXPECT_EQ(ChatPage::titleOf("<p>nothing</p>"), "Page");
  EXPECT_EQ(ChatPage::titleOf("<title>" + QString(200, 'a') + "</title>"), QString(119, 'a') + "…");
  ChatPage page;
  page.html = QString(ChatPage::kMaxBytes, 'a');
  EXPECT_FALSE(page.tooLarge());
  page.html += "a";
  EXPECT_TRUE(page.tooLarge());
  page.html = QString(ChatPage::kMaxBytes / 2, QChar(0xE9));  // two bytes each
  EXPECT_FALSE(page.tooLarge());
}
