#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoroTask>
#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QShortcut>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include "vexa/app/di/app_services.h"
#include "vexa/features/markdown_viewer/presentation/markdown_viewer_dialog.h"
#include "vexa_ui/src/controls/app_segmented.h"
#include "vexa_ui/src/controls/app_toast.h"
#include "vexa_ui/src/markdown/code_view.h"
#include "vexa_ui/src/widgets/notice_text.h"
#include "vexa_chat/src/base/one_shot.h"
#include "testing/test_support.h"

namespace vexa {
namespace {

using testing::waitUntil;

QCoro::Task<MarkdownFileRead> readAfter(OneShot<MarkdownFileRead> gate) {
  MarkdownFileRead read = co_await gate;
  co_return read;
}

class MarkdownViewerDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString at(const QString& name) const { return dir.filePath(name); }
  QString write(const QString& name, const QByteArray& bytes) {
    testing::writeFile(at(name), bytes);
    return at(name);
  }

  // A viewer in a window of its own size, shown, once its first read has arrived. The viewer made
  // before goes with its window.
  MarkdownViewerDialog* open(MarkdownViewerInputs inputs, std::function<void()> onClose = {}, int width = 1000) {
    host = std::make_unique<QWidget>();
    if (opener) AppServicesScope::install(host.get(), std::make_shared<AppServices>(), *opener);
    auto* layout = new QVBoxLayout(host.get());
    MarkdownViewerOptions options;
    options.inputs = std::move(inputs);
    options.onClose = std::move(onClose);
    auto* viewer = new MarkdownViewerDialog(std::move(options), host.get());
    layout->addWidget(viewer);
    host->resize(width, 700);
    host->show();
    EXPECT_TRUE(waitUntil([&] { return !viewer->feature().data().loading; }));
    QCoreApplication::processEvents();
    return viewer;
  }
  QWidget* shownBody(MarkdownViewerDialog* viewer) const {
    return viewer->findChild<QStackedWidget*>()->currentWidget();
  }
  QString refusal(MarkdownViewerDialog* viewer) const {
    return viewer->findChild<NoticeText*>(QStringLiteral("markdown-refused"))->notice();
  }
  QToolButton* button(MarkdownViewerDialog* viewer, const char* key) const {
    return viewer->findChild<QToolButton*>(QLatin1String(key));
  }
  std::vector<QString> toastTitles(MarkdownViewerDialog* viewer) const {
    std::vector<QString> titles;
    for (const auto& [id, toast] : viewer->toasts()->toasts()) titles.push_back(toast.title + u'|' + toast.message.value_or(QString()));
    return titles;
  }

  QTemporaryDir dir;
  std::optional<MarkdownWindowOpener> opener;
  std::unique_ptr<QWidget> host;
};

TEST_F(MarkdownViewerDialogTest, RefusalsAndEmptyFilesSayWhy) {
  auto* missing = open({at("gone.md")});
  EXPECT_EQ(shownBody(missing)->objectName(), QString());  // the refusal page
  EXPECT_EQ(refusal(missing), QStringLiteral("No file is at this path now."));
  EXPECT_TRUE(missing->findChild<QToolButton*>(QStringLiteral("markdown-refused-reveal"))->isVisible());
  EXPECT_FALSE(button(missing, "markdown-copy")->isVisible());
  // Nothing to open in another program: said in a toast, the viewer stays.
  button(missing, "markdown-open")->click();
  ASSERT_TRUE(waitUntil([&] { return !toastTitles(missing).empty(); }));
  EXPECT_EQ(toastTitles(missing).front(),
            QStringLiteral("Could not open file|No app opened this file. Check that it is still available."));

  auto* blank = open({write("blank.md", "\n\n   \n")});
  EXPECT_EQ(refusal(blank), QStringLiteral("This file is empty."));
  EXPECT_FALSE(blank->findChild<QToolButton*>(QStringLiteral("markdown-refused-reveal"))->isVisible());
  EXPECT_TRUE(button(blank, "markdown-copy")->isVisible());
  // The code view still shows its lines.
  blank->feature().show(MarkdownView::code);
  QCoreApplication::processEvents();
  EXPECT_EQ(shownBody(blank), blank->codeView());
  EXPECT_EQ(blank->codeView()->rows().firstRows().size(), 4u);
}

TEST_F(MarkdownViewerDialogTest, TargetsBringALineOrAHeadingIntoView) {
  QByteArray text = "# Top\n\n";
  for (int i = 0; i < 300; ++i) text += "Line " + QByteArray::number(i) + "\n\n";
  text += "## Far Below\n\nThe end.\n";
  const QString path = write("long.md", text);

  auto* byLine = open({path, {}, 250});
  EXPECT_EQ(shownBody(byLine), byLine->codeView());
  ASSERT_TRUE(waitUntil([&] { return byLine->codeView()->targetLine() == 250; }));
  EXPECT_GT(byLine->codeView()->verticalScrollBar()->value(), 200);

  auto* byAnchor = open({path, {}, {}, QStringLiteral("far-below")});
  EXPECT_EQ(shownBody(byAnchor), byAnchor->preview());
  ASSERT_TRUE(waitUntil([&] { return byAnchor->preview()->verticalScrollBar()->value() > 0; }));

  auto* unknown = open({path, {}, {}, QStringLiteral("nowhere")});
  ASSERT_TRUE(waitUntil([&] { return !toastTitles(unknown).empty(); }));
  EXPECT_EQ(toastTitles(unknown).front(),
            QStringLiteral("No such heading|This file has no heading or anchor \u201cnowhere\u201d."));
}

TEST_F(MarkdownViewerDialogTest, LinksOpenBesideFilesAndBackReturnsWhereTheReaderWas) {
  write("code.py", "def main():\n    return 1\n");
  QByteArray text = "# Readme\n\n";
  for (int i = 0; i < 200; ++i) text += "Filler paragraph " + QByteArray::number(i) + ".\n\n";
  text += "See [the code](code.py#L2) and [nothing](missing.md).\n";
  auto* viewer = open({write("README.md", text)});
  EXPECT_FALSE(button(viewer, "markdown-back")->isVisible());
  viewer->preview()->verticalScrollBar()->setValue(viewer->preview()->verticalScrollBar()->maximum());
  const int left = viewer->preview()->verticalScrollBar()->value();
  ASSERT_GT(left, 0);

  viewer->followLink(QUrl(QStringLiteral("code.py#L2")));
  ASSERT_TRUE(waitUntil([&] { return viewer->feature().data().shown() && !viewer->feature().data().loading; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(viewer->feature().data().path, at("code.py"));
  EXPECT_EQ(shownBody(viewer), viewer->codeView());
  EXPECT_FALSE(viewer->findChild<AppSegmentedControl*>(QStringLiteral("markdown-view"))->isVisible());
  EXPECT_EQ(button(viewer, "markdown-back")->toolTip(), QStringLiteral("Back to README.md"));
  ASSERT_TRUE(waitUntil([&] { return viewer->codeView()->targetLine() == 2; }));

  button(viewer, "markdown-back")->click();
  ASSERT_TRUE(waitUntil([&] { return viewer->feature().data().shown() && !viewer->feature().data().loading; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(shownBody(viewer), viewer->preview());
  EXPECT_EQ(viewer->preview()->verticalScrollBar()->value(), left);

  viewer->followLink(QUrl(QStringLiteral("missing.md")));
  ASSERT_TRUE(waitUntil([&] { return !toastTitles(viewer).empty(); }));
  EXPECT_TRUE(toastTitles(viewer).front().startsWith(QStringLiteral("Could not open link|Nothing is at ")));
  EXPECT_TRUE(toastTitles(viewer).front().endsWith(QStringLiteral("missing.md.")));
}

TEST_F(MarkdownViewerDialogTest, ThePreviewNeverReadsTheFilesImagesName) {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(at("secret.png")));
  const QString path = write("images.md", "# Pictures\n\n![inline](" + at("secret.png").toUtf8() +
                                              ")\n\n![relative](secret.png)\n\n<img src=\"secret.png\">\n");
  auto* viewer = open({path});
  ASSERT_EQ(shownBody(viewer), viewer->preview());
  viewer->preview()->grab();  // lays out and paints every image
  QTextDocument* document = viewer->preview()->document();
  int images = 0;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (!format.isImageFormat()) continue;
      ++images;
      const QUrl name(format.toImageFormat().name());
      // Qt's image handler reads the named file itself when the document answers nothing.
      const QImage shown = document->resource(QTextDocument::ImageResource, name).value<QImage>();
      EXPECT_NE(shown.size(), image.size()) << name.toString().toStdString();
    }
  }
  EXPECT_GE(images, 2);
}

TEST_F(MarkdownViewerDialogTest, ASeparateWindowGetsThePlaceOrThePendingTarget) {
  std::vector<MarkdownWindowRequest> asked;
  bool fail = false;
  opener = MarkdownWindowOpener{QStringLiteral("w"), [&](MarkdownWindowRequest request) -> QCoro::Task<void> {
                                  asked.push_back(request);
                                  if (fail) throw StateError(QStringLiteral("no"));
                                  return []() -> QCoro::Task<void> { co_return; }();
                                }};
  QByteArray text;
  for (int i = 0; i < 400; ++i) text += "line " + QByteArray::number(i) + "\n";
  const QString path = write("notes.txt", text);

  // Before the read the pending line goes along.
  host = std::make_unique<QWidget>();
  AppServicesScope::install(host.get(), std::make_shared<AppServices>(), *opener);
  auto* layout = new QVBoxLayout(host.get());
  MarkdownViewerOptions early;
  early.inputs = {path, dir.path(), 120};
  OneShot<MarkdownFileRead> gate;
  early.reader = [gate](QString) { return readAfter(gate); };
  auto* pending = new MarkdownViewerDialog(std::move(early), host.get());
  layout->addWidget(pending);
  host->show();
  QCoreApplication::processEvents();
  const MarkdownWindowRequest first = pending->windowRequest();
  EXPECT_EQ(first.line, 120);
  EXPECT_EQ(first.offset, 0);
  EXPECT_EQ(first.folder, dir.path());
  EXPECT_EQ(first.view, MarkdownView::code);
  gate.complete(MarkdownFileRead(MarkdownFileRefused{}));

  // After scrolling the offset goes instead; a failure keeps the viewer and says so.
  fail = true;
  auto* viewer = open({path, dir.path()});
  ASSERT_TRUE(button(viewer, "markdown-window")->isVisible());
  viewer->codeView()->verticalScrollBar()->setValue(100);
  button(viewer, "markdown-window")->click();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].offset, 100 * viewer->codeView()->rowHeight());
  EXPECT_FALSE(asked[0].line);
  ASSERT_TRUE(waitUntil([&] { return !toastTitles(viewer).empty(); }));
  EXPECT_EQ(toastTitles(viewer).front(), QStringLiteral("Could not open window|The file is still open here. Try again."));
  EXPECT_FALSE(viewer->feature().data().openingWindow);
  EXPECT_TRUE(button(viewer, "markdown-window")->isEnabled());
}

TEST_F(MarkdownViewerDialogTest, InAWindowKeysCloseAndReadAgain) {
  int closed = 0;
  opener = MarkdownWindowOpener{QStringLiteral("w"), [](MarkdownWindowRequest) -> QCoro::Task<void> {
                                  return []() -> QCoro::Task<void> { co_return; }();
                                }};
  auto* viewer = open({write("a.md", "# A\n")}, [&] { ++closed; });
  EXPECT_FALSE(button(viewer, "markdown-window")->isVisible());
  // The keys themselves are pressed in the real program's test; here each binding's action.
  auto press = [&](QKeySequence keys) {
    for (QShortcut* shortcut : viewer->findChildren<QShortcut*>()) {
      if (shortcut->key() == keys) {
        Q_EMIT shortcut->activated();
        return true;
      }
    }
    return false;
  };
  const int serial = viewer->feature().readSerial();
  int reads = 0;
  for (QKeySequence keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::META | Qt::Key_R)}) {
    SCOPED_TRACE(keys.toString().toStdString());
    ASSERT_TRUE(press(keys));
    EXPECT_EQ(viewer->feature().readSerial(), serial + ++reads);
  }
  int closes = 0;
  for (QKeySequence keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::META | Qt::Key_W)}) {
    SCOPED_TRACE(keys.toString().toStdString());
    ASSERT_TRUE(press(keys));
    EXPECT_EQ(closed, ++closes);
  }
  button(viewer, "markdown-close")->click();
  EXPECT_EQ(closed, 4);
}

TEST_F(MarkdownViewerDialogTest, TheHeaderNamesTheFileAndWrapsWhenNarrow) {
  const QString path = write("docs/guide.md", "# Guide\n");
  auto* wide = open({path, dir.path()});
  EXPECT_EQ(wide->shownName(), QStringLiteral("guide.md"));
  EXPECT_EQ(wide->shownLocation(), QDir(dir.path()).dirName() + QStringLiteral("/docs/guide.md"));
  const auto* name = wide->findChild<QWidget*>(QStringLiteral("markdown-name"));
  const auto* reload = button(wide, "markdown-reload");
  EXPECT_LT(std::abs(reload->mapTo(wide, QPoint()).y() - name->mapTo(wide, QPoint()).y()), name->height());
  // Copy puts the file's text on the clipboard.
  button(wide, "markdown-copy")->click();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("# Guide\n"));

  auto* narrow = open({path}, {}, 600);
  EXPECT_EQ(narrow->shownLocation(), MarkdownViewerDialog::locationOf(path, std::nullopt));
  const auto* narrowName = narrow->findChild<QWidget*>(QStringLiteral("markdown-name"));
  EXPECT_GT(button(narrow, "markdown-reload")->mapTo(narrow, QPoint()).y(),
            narrowName->mapTo(narrow, QPoint()).y() + narrowName->height());

  struct Case {
    const char* path;
    const char* name;
  };
  for (const Case& c : {Case{"/a/b/c.md", "c.md"}, Case{"c.md", "c.md"}, Case{"C:\\x\\y.md", "y.md"}, Case{"/a/b/", "b"}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(MarkdownViewerDialog::nameOf(QString::fromUtf8(c.path)), QString::fromUtf8(c.name));
  }
}

}  // namespace
}  // namespace vexa
