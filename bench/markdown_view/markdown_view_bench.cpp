// Prints "code_view_first_paint: ratio R": the viewer's first paint of a 4 MiB C file (the checked
// read, decoding, the first rows cut and highlighted, a fresh code view laid out and painted) as a
// ratio to the best plain means of reading a text file for display: reading it whole and decoding it
// from UTF-8 (goal: at most 3). Then "code_view_paint_share" (the paint alone against the same
// baseline) and "markdown_file_read: ratio R": the viewer's whole read (decode, document,
// highlighting of the whole text, rows), which follows the first paint, for scale. Runs offscreen;
// never fails.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "vexa_ui/src/markdown/code_view.h"

namespace {

volatile std::size_t sink = 0;
using Clock = std::chrono::steady_clock;

template <typename F>
double best(int rounds, F&& work) {
  double seconds = 1e9;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    work();
    seconds = std::min(seconds, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("big.c"));
  {
    QByteArray source;
    for (int i = 0; source.size() < vexa::MarkdownFiles::kLimit - 200; ++i) {
      source += QByteArrayLiteral("static int value_") + QByteArray::number(i) +
                QByteArrayLiteral("(const char *s) { /* count */ return s[0] == 'x' ? 42 : strlen(\"text\"); }\n");
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(source);
  }
  const int rounds = 25;
  const double read = best(rounds, [&] {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    sink = sink + std::size_t(QString::fromUtf8(file.readAll()).size());
  });
  // A fresh view each round, as a viewer opening the file has; the views are destroyed after the
  // timing.
  std::vector<std::unique_ptr<vexa::CodeView>> views;
  QImage image(QSize(1000, 800), QImage::Format_ARGB32_Premultiplied);
  auto paintInto = [&](vexa::CodeRows rows) {
    auto view = std::make_unique<vexa::CodeView>();
    view->resize(1000, 800);
    view->setRows(std::move(rows));
    view->viewport()->render(&image);
    sink = sink + std::size_t(image.pixel(10, 10));
    views.push_back(std::move(view));
  };
  const double first = best(rounds, [&] {
    vexa::MarkdownFileTextRead result = vexa::MarkdownFiles::readTextNow(path);
    if (auto* text = std::get_if<vexa::MarkdownFileText>(&result)) paintInto(std::move(text->first));
  });
  const vexa::MarkdownFileRead whole = vexa::MarkdownFiles::readNow(path);
  if (!std::holds_alternative<vexa::MarkdownFileShown>(whole)) return 0;
  std::vector<vexa::CodeRows> copies(rounds, std::get<vexa::MarkdownFileShown>(whole).rows);
  const double paint = best(rounds, [&] { paintInto(std::move(copies[views.size() % copies.size()])); });
  const double all = best(5, [&] { sink = sink + vexa::MarkdownFiles::readNow(path).index(); });
  std::printf("code_view_first_paint: ratio %.2f (%.2f ms against %.2f ms)\n", first / read, first * 1e3, read * 1e3);
  std::printf("code_view_paint_share: ratio %.2f (%.2f ms)\n", paint / read, paint * 1e3);
  std::printf("markdown_file_read: ratio %.2f (%.1f ms)\n", all / read, all * 1e3);
  return 0;
}
