#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "testing/test_support.h"
#include "vexa_ui/src/controls/app_toast.h"
#include "vexa_ui/src/markdown/chat_links.h"

namespace vexa {
namespace {

QCoro::Task<void> done() { co_return; }
QCoro::Task<void> refuse(QString sentence) {
  throw ImageFileRefused(sentence);
  co_return;
}
QCoro::Task<void> breakDown() {
  throw StateError(QStringLiteral("broken"));
  co_return;
}

// What the openers were asked, one line each.
class ChatLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    testing::writeFile(at("notes.md"), "# Notes\n");
    testing::writeFile(at("run.log"), "started\n");
    testing::writeFile(at("LICENSE"), "Permission is granted.\n");
    testing::writeFile(at("blob"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + QByteArray(64, '\0') + QByteArray("\xff\xfe\x01", 3));
    testing::writeFile(at("page.HTML"), "<p>hi</p>");
    testing::writeFile(at("shot.png"), "not really an image");
    testing::writeFile(at("key.pem"), "-----BEGIN-----\n");
    testing::writeFile(at("near/only-here.txt"), "near\n");
    QDir(dir.path()).mkpath("folder");
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    context = new QWidget;
    layout->addWidget(new AppToastLayer(&toasts, context, window.get()));
  }
  QString at(const QString& name) const { return dir.filePath(name); }

  ChatLinkOpeners all() {
    ChatLinkOpeners openers;
    openers.openImage = [this](QWidget*, QString path) {
      asked << "image " + path;
      return imageFails ? refuse(QStringLiteral("The image is too large.")) : done();
    };
    openers.openPage = [this](ChatPage page, QString cwd, bool) -> QCoro::Task<std::optional<QString>> {
      asked << "page " + page.path.value_or(QString());
      throw UnsupportedError(QStringLiteral("Pages open on macOS only for now."));
    };
    openers.reveal = [this](QString path) {
      asked << "reveal " + path;
      return revealFails ? breakDown() : done();
    };
    openers.open = [this](QWidget*, QString path, std::optional<QString> folder, std::optional<int> line,
                          std::optional<QString> anchor) {
      asked << QStringLiteral("markdown %1 %2 %3").arg(path, QString::number(line.value_or(0)), anchor.value_or("-"));
      return done();
    };
    openers.openText = [this](QWidget*, QString path, std::optional<QString>, std::optional<int> line) {
      asked << QStringLiteral("text %1 %2").arg(path, QString::number(line.value_or(0)));
      return done();
    };
    return openers;
  }
  void follow(MdPathLink link, ChatLinkOpeners openers) {
    testing::waitFor(revealChatLink(context, std::move(link), dir.path(), std::move(openers)));
  }
  QStringList toastTexts() const {
    QStringList texts;
    for (const auto& [id, toast] : toasts.toasts()) texts << toast.title + " | " + toast.message.value_or(QString());
    return texts;
  }

  QTemporaryDir dir;
  AppToastController toasts;
  std::unique_ptr<QWidget> window;
  QWidget* context = nullptr;
  QStringList asked;
  bool imageFails = false;
  bool revealFails = false;
};

TEST_F(ChatLinksTest, EachKindOfPathGoesToItsOpener) {
  struct Case {
    const char* link;
    QString asked;
  };
  const QString d = dir.path() + '/';
  const Case cases[] = {
      {"notes.md", "markdown " + d + "notes.md 3 intro"},  // never the text opener
      {"run.log", "text " + d + "run.log 3"},
      {"LICENSE", "text " + d + "LICENSE 3"},              // sniffed
      {"shot.png", "image " + d + "shot.png"},             // never the text test
      {"blob", "reveal " + d + "blob"},
      {"key.pem", "reveal " + d + "key.pem"},              // never text, whatever its bytes
      {"folder", "reveal " + d + "folder"},                // a folder is not text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    asked.clear();
    follow(MdPathLink(c.link, 3, QStringLiteral("intro")), all());
    EXPECT_EQ(asked.join('\n').toStdString(), c.asked.toStdString());
    EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join('\n').toStdString();
  }
}

TEST_F(ChatLinksTest, FailuresEndInToasts) {
  struct Case {
    const char* name;
    std::function<void(ChatLinkOpeners&)> change;
    const char* link;
    QString toast;
  };
  const Case cases[] = {
      {"page", [](ChatLinkOpeners&) {}, "page.HTML",
       "Could not open artifact | vexa could not open this HTML artifact. The viewer is available on macOS only."},
      {"image shown instead", [this](ChatLinkOpeners&) { imageFails = true; }, "shot.png",
       "Could not open image | The image is too large. It is shown in the file manager instead."},
      {"image not revealed",
       [this](ChatLinkOpeners&) {
         imageFails = true;
         revealFails = true;
       },
       "shot.png", "Could not open image | The image is too large."},
      {"no openers", [](ChatLinkOpeners& o) { o = {}; }, "notes.md",
       "Could not show file | Local files can be shown on the computer where this chat runs."},
      {"unresolved", [](ChatLinkOpeners&) {}, "~/x.bin",
       "Could not show file | This path cannot be resolved. Use an absolute file path or a path relative to the "
       "chat\u2019s folder."},
      {"reveal fails", [this](ChatLinkOpeners&) { revealFails = true; }, "blob",
       "Could not show file | The file manager could not show this path. Check that it is still available."},
      {"markdown fails", [](ChatLinkOpeners& o) {
         o.open = [](QWidget*, QString, std::optional<QString>, std::optional<int>, std::optional<QString>) {
           return breakDown();
         };
       },
       "notes.md", "Could not open file | vexa could not open this Markdown file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    imageFails = revealFails = false;
    toasts.closeAll();
    ChatLinkOpeners openers = all();
    c.change(openers);
    follow(MdPathLink(c.link), std::move(openers));
    EXPECT_EQ(toastTexts().join('\n').toStdString(), c.toast.toStdString());
  }
}

TEST_F(ChatLinksTest, ANearFolderIsTriedWhenThePathIsMissing) {
  follow(MdPathLink("only-here.txt", std::nullopt, std::nullopt, at("near") + '/'), all());
  EXPECT_EQ(asked, QStringList{"text " + at("near/only-here.txt") + " 0"});
  asked.clear();
  follow(MdPathLink("nowhere.txt", std::nullopt, std::nullopt, at("near") + '/'), all());
  EXPECT_EQ(asked, QStringList{"text " + at("nowhere.txt") + " 0"});

  // After the screen went, nothing is shown.
  window.reset();
  revealFails = true;
  EXPECT_NO_THROW(testing::waitFor(revealChatLink(nullptr, MdPathLink("blob"), dir.path(), all())));
}

TEST(AttachmentKindLabel, NamesEveryKind) {
  const std::pair<ChatAttachmentKind, const char*> cases[] = {
      {ChatAttachmentKind::hunk, "Diff hunk"},         {ChatAttachmentKind::file, "File"},
      {ChatAttachmentKind::region, "Image region"},    {ChatAttachmentKind::golden, "Golden failure"},
      {ChatAttachmentKind::paste, "Pasted text"},      {ChatAttachmentKind::terminal, "Terminal output"},
      {ChatAttachmentKind::reference, "File"},
  };
  for (const auto& [kind, text] : cases) EXPECT_EQ(attachmentKindLabel(kind), QString::fromUtf8(text)) << text;
}

}  // namespace
}  // namespace vexa
