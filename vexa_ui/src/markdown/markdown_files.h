#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

#include "vexa_highlight/src/code_highlight.h"
#include "vexa_highlight/src/markdown_document.h"

namespace vexa {

// Path rules the chat links and the viewer share; pure, they touch no file.
QString extensionOf(const QString& path);
bool isMarkdownPath(const QString& path);
bool isTextPath(const QString& path);
// Whether a file's first 8192 bytes sniff as text; never-text names, anything but a regular file and
// every file-system error answer false. The worker form runs the read off the calling thread.
bool looksLikeTextFileNow(const QString& path);
QCoro::Task<bool> looksLikeTextFile(const QString& path);

// One display row of the code view: a line, or a piece of a long one.
struct CodeRow {
  int line = 0;  // 1-based
  QString text;
  CodeMarks marks;  // relative to the row's text
  bool first = true;
};

class CodeRows {
 public:
  static constexpr int kRowLength = 2000;
  static CodeRows of(const QStringList& lines, const std::vector<CodeMarks>& marks);
  int rowOf(int line) const;

  const std::vector<CodeRow>& rows() const { return rows_; }
  const std::vector<int>& firstRows() const { return firstRows_; }

 private:
  std::vector<CodeRow> rows_;
  std::vector<int> firstRows_;
};

struct MarkdownFileShown {
  MarkdownDocument document;
  CodeRows rows;
  qint64 bytes = 0;
};

struct MarkdownFileRefused {
  QString reason;  // a whole sentence for the user
};

using MarkdownFileRead = std::variant<MarkdownFileShown, MarkdownFileRefused>;

// A file's text as read and decoded, with its first rows highlighted as the start of the file: what
// the code view shows while the whole text is highlighted.
struct MarkdownFileText {
  QString text;
  qint64 bytes = 0;
  CodeRows first;
};

using MarkdownFileTextRead = std::variant<MarkdownFileText, MarkdownFileRefused>;

class MarkdownFiles {
 public:
  static constexpr qint64 kLimit = 4194304;
  // More lines than a screen shows.
  static constexpr int kFirstLines = 150;
  // readNow on a worker; only the finished result comes back.
  static QCoro::Task<MarkdownFileRead> read(const QString& path);
  static MarkdownFileRead readNow(const QString& path);
  // The two halves of readNow, each on a worker: the checked read and decode (with the first
  // rows), then the document, the whole text's highlighting and the rows.
  static QCoro::Task<MarkdownFileTextRead> readText(const QString& path);
  static QCoro::Task<MarkdownFileShown> show(const QString& path, const QString& text, qint64 bytes);
  static MarkdownFileTextRead readTextNow(const QString& path);
  static MarkdownFileShown shownOf(const QString& path, const QString& text, qint64 bytes);
  static CodeRows firstRows(const QString& path, const QString& text, int count);
  static std::optional<QString> languageOf(const QString& path, const std::optional<QString>& firstLine);
  static QString sizeText(qint64 bytes);
};

}  // namespace vexa
