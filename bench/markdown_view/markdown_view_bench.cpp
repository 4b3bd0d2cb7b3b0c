// Prints "code_view_first_paint: ratio R": handing the rows of a 4 MiB C file to the code view and
// painting its first screen, as a ratio to reading the file's bytes (goal: at most 3). Then
// "code_view_first_paint_vs_viewer_read": the same paint against the viewer's whole read, and
// "markdown_file_read: ratio R": the viewer's whole read (decode, document, highlighting, rows) against
// the same plain read, for scale. Runs offscreen; never fails.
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
  const double read = best(15, [&] {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    sink = sink + std::size_t(file.readAll().size());
  });
  const vexa::MarkdownFileRead result = vexa::MarkdownFiles::readNow(path);
  if (!std::holds_alternative<vexa::MarkdownFileShown>(result)) return 0;
  const vexa::CodeRows& rows = std::get<vexa::MarkdownFileShown>(result).rows;
  // A fresh view each round, as a viewer opening the file has; the worker's rows are moved in (the
  // copies are made beforehand) and the views are destroyed after the timing.
  std::vector<vexa::CodeRows> copies(15, rows);
  std::vector<std::unique_ptr<vexa::CodeView>> views;
  QImage image(QSize(1000, 800), QImage::Format_ARGB32_Premultiplied);
  const double paint = best(15, [&] {
    auto view = std::make_unique<vexa::CodeView>();
    view->resize(1000, 800);
    view->setRows(std::move(copies[views.size()]));
    view->viewport()->render(&image);
    sink = sink + std::size_t(image.pixel(10, 10));
    views.push_back(std::move(view));
  });
  const double whole = best(5, [&] { sink = sink + vexa::MarkdownFiles::readNow(path).index(); });
  std::printf("code_view_first_paint: ratio %.2f (%.1f ms against %.1f ms)\n", paint / read, paint * 1e3, read * 1e3);
  std::printf("code_view_first_paint_vs_viewer_read: ratio %.2f\n", paint / whole);
  std::printf("markdown_file_read: ratio %.2f (%.1f ms)\n", whole / read, whole * 1e3);
  return 0;
}
