#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "vexa/features/markdown_viewer/bloc/markdown_viewer_bloc.h"
#include "vexa_chat/src/base/one_shot.h"
#include "testing/test_support.h"

namespace vexa {
namespace {

// Reads that wait until the test answers them, in the order asked.
struct GatedReads {
  QList<std::pair<QString, OneShot<MarkdownFileRead>>> pending;

  static QCoro::Task<MarkdownFileRead> wait(GatedReads* self, QString path) {
    OneShot<MarkdownFileRead> gate;
    self->pending.append({path, gate});
    MarkdownFileRead read = co_await gate;
    co_return read;
  }
  MarkdownViewerBloc::Reader reader() {
    return [this](QString path) { return wait(this, std::move(path)); };
  }
  // Answers the oldest read with a document of the given text.
  void answer(int index, const QString& text) {
    MarkdownFileShown shown;
    shown.document = MarkdownDocument::of(text);
    pending[index].second.complete(MarkdownFileRead(std::move(shown)));
  }
};

class MarkdownViewerBlocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"a.md", "b.md", "c.md", "code.py", "docs/only-below.md"}) write(name, "# Title\n");
    ASSERT_TRUE(QDir(dir.path()).mkpath("folder.md"));
  }
  QString at(const QString& name) const { return dir.filePath(name); }
  void write(const QString& name, const QByteArray& bytes) {
    QDir(dir.path()).mkpath(QFileInfo(at(name)).path());
    QFile file(at(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  std::unique_ptr<MarkdownViewerBloc> make(const QString& path, std::optional<QString> folder = std::nullopt,
                                           std::optional<int> line = std::nullopt,
                                           std::optional<QString> anchor = std::nullopt) {
    return std::make_unique<MarkdownViewerBloc>(MarkdownViewerInputs{path, std::move(folder), line, std::move(anchor), {}},
                                                reads.reader());
  }

  QTemporaryDir dir;
  GatedReads reads;
};

TEST_F(MarkdownViewerBlocTest, CreationPicksTheViewAndTarget) {
  struct Case {
    const char* name;
    std::optional<int> line;
    std::optional<QString> anchor;
    MarkdownView view;
    bool target;
  };
  const Case cases[] = {
      {"a.md", {}, {}, MarkdownView::preview, false},
      {"a.md", 12, {}, MarkdownView::code, true},
      {"a.md", {}, QStringLiteral("title"), MarkdownView::preview, true},
      {"code.py", {}, QStringLiteral("title"), MarkdownView::code, false},  // anchors only in Markdown
      {"code.py", 3, {}, MarkdownView::code, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " line " + std::to_string(c.line.value_or(0)));
    auto bloc = make(at(c.name), std::nullopt, c.line, c.anchor);
    EXPECT_EQ(bloc->data().view, c.view);
    EXPECT_EQ(bloc->data().target.has_value(), c.target);
    EXPECT_TRUE(bloc->data().loading);
    EXPECT_FALSE(bloc->data().read);
  }
}

TEST_F(MarkdownViewerBlocTest, FollowingLinksKeepsAHistoryThatBackWalks) {
  auto bloc = make(at("a.md"));
  bloc->load();
  reads.answer(0, "# A\n");
  ASSERT_TRUE(bloc->data().shown());
  EXPECT_FALSE(bloc->data().loading);

  EXPECT_TRUE(std::holds_alternative<MarkdownFollowed>(bloc->follow(MdPathLink("b.md"))));
  EXPECT_EQ(bloc->data().path, at("b.md"));
  EXPECT_FALSE(bloc->data().read);  // a new file starts without the old one's text
  bloc->show(MarkdownView::code);
  EXPECT_TRUE(std::holds_alternative<MarkdownFollowed>(bloc->follow(MdPathLink("c.md", std::nullopt, "title"))));
  EXPECT_EQ(bloc->data().back, (QList<MarkdownHistoryEntry>{{at("a.md"), MarkdownView::preview},
                                                            {at("b.md"), MarkdownView::code}}));
  EXPECT_EQ(bloc->data().target->anchor, QStringLiteral("title"));

  // A link to the file shown jumps within it and leaves the history alone.
  bloc->follow(MdPathLink("c.md", 7));
  EXPECT_EQ(bloc->data().back.size(), 2);
  EXPECT_EQ(bloc->data().view, MarkdownView::code);
  EXPECT_EQ(bloc->data().target->line, 7);

  bloc->back();
  EXPECT_EQ(bloc->data().path, at("b.md"));
  EXPECT_EQ(bloc->data().view, MarkdownView::code);
  EXPECT_EQ(bloc->data().back, (QList<MarkdownHistoryEntry>{{at("a.md"), MarkdownView::preview}}));
  EXPECT_FALSE(bloc->data().target);
  EXPECT_TRUE(bloc->data().loading);

  // The history keeps the newest 50.
  for (int i = 0; i < 51; ++i) bloc->open(at(QStringLiteral("n%1.md").arg(i)), std::nullopt);
  EXPECT_EQ(bloc->data().back.size(), MarkdownViewerData::kMaxHistory);
  EXPECT_EQ(bloc->data().back.first().path, at("n0.md"));
  EXPECT_EQ(bloc->data().back.last().path, at("n49.md"));
}

TEST_F(MarkdownViewerBlocTest, LinksWithinAFileAndWhereTheyLead) {
  auto markdown = make(at("a.md"), dir.path());
  markdown->follow(MdPathLink(QString(), std::nullopt, QStringLiteral("usage")));
  ASSERT_TRUE(markdown->data().target);
  EXPECT_EQ(markdown->data().target->anchor, QStringLiteral("usage"));
  EXPECT_EQ(markdown->data().view, MarkdownView::preview);

  auto code = make(at("code.py"));
  const auto before = code->state();
  code->follow(MdPathLink(QString(), std::nullopt, QStringLiteral("usage")));
  EXPECT_EQ(code->state(), before);  // an anchor means nothing outside Markdown
  code->show(MarkdownView::preview);
  EXPECT_EQ(code->state(), before);

  // Relative links try the file's folder, then the viewer's folder.
  auto nested = make(at("docs/only-below.md"), dir.path());
  EXPECT_TRUE(std::holds_alternative<MarkdownFollowed>(nested->follow(MdPathLink("a.md"))));
  EXPECT_EQ(nested->data().path, at("a.md"));

  const MarkdownFollow missing = markdown->follow(MdPathLink("gone.md"));
  ASSERT_TRUE(std::holds_alternative<MarkdownFollowMissing>(missing));
  EXPECT_EQ(std::get<MarkdownFollowMissing>(missing).path, at("gone.md"));
  EXPECT_FALSE(std::get<MarkdownFollowMissing>(markdown->follow(MdPathLink("https://example.com"))).path);

  for (const char* name : {"code.py", "folder.md"}) {
    SCOPED_TRACE(name);
    const MarkdownFollow reveal = markdown->follow(MdPathLink(name, 4));
    ASSERT_TRUE(std::holds_alternative<MarkdownFollowReveal>(reveal));
    EXPECT_EQ(std::get<MarkdownFollowReveal>(reveal).path, at(name));
    EXPECT_EQ(std::get<MarkdownFollowReveal>(reveal).line, 4);
  }
  EXPECT_EQ(markdown->data().path, at("a.md"));
}

TEST_F(MarkdownViewerBlocTest, OnlyTheNewestReadOfTheShownFileIsApplied) {
  auto bloc = make(at("a.md"));
  bloc->load();
  bloc->load();  // the first read is now stale
  ASSERT_EQ(reads.pending.size(), 2);
  reads.answer(1, "# New\n");
  ASSERT_TRUE(bloc->data().shown());
  EXPECT_EQ(bloc->data().shown()->document.text(), QStringLiteral("# New\n"));
  reads.answer(0, "# Old\n");
  EXPECT_EQ(bloc->data().shown()->document.text(), QStringLiteral("# New\n"));

  // Reading again keeps the shown text until the new result is there.
  bloc->load();
  EXPECT_TRUE(bloc->data().loading);
  EXPECT_TRUE(bloc->data().shown());
  // A read of a file left behind is dropped.
  bloc->open(at("b.md"), std::nullopt);
  reads.answer(2, "# A again\n");
  EXPECT_FALSE(bloc->data().read);
  // A failing read becomes the refusal.
  reads.pending[3].second.fail(StateError("disk gone"));
  ASSERT_TRUE(bloc->data().refused());
  EXPECT_EQ(bloc->data().refused()->reason, QStringLiteral("vexa could not read this file."));

  // Closing while a read runs: its result never arrives.
  bloc->load();
  const auto last = bloc->state();
  bloc->close();
  reads.answer(4, "# Late\n");
  EXPECT_EQ(bloc->state().data(), last.data());
}

TEST_F(MarkdownViewerBlocTest, TheRealReaderShowsTheFile) {
  write("real.md", "# Real\n\nText with a [link](a.md).\n");
  MarkdownViewerBloc bloc(MarkdownViewerInputs{at("real.md"), {}, {}, {}, {}});
  // The first rows come before the whole read, which then replaces them.
  QStringList early;
  QObject::connect(&bloc, &VXBlocBase::changed, [&] {
    if (bloc.data().early && !bloc.data().read) early << bloc.data().early->rows().front().text;
  });
  bloc.load();
  ASSERT_TRUE(testing::waitUntil([&] { return !bloc.data().loading; }));
  ASSERT_TRUE(bloc.data().shown());
  EXPECT_EQ(bloc.data().shown()->document.lines().first(), QStringLiteral("# Real"));
  EXPECT_EQ(early, QStringList{"# Real"});
  EXPECT_FALSE(bloc.data().early);
}

}  // namespace
}  // namespace vexa
