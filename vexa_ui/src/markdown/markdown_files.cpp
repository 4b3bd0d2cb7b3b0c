#include "vexa_ui/src/markdown/markdown_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "vexa_chat/src/base/worker.h"
#include "vexa_chat/src/text_bytes.h"

namespace vexa {

namespace {

bool oneOf(const QString& word, std::initializer_list<const char*> words) {
  for (const char* w : words) {
    if (word == QLatin1String(w)) return true;
  }
  return false;
}

QString lastPiece(const QString& path) {
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(cut + 1);
}

const char* const kNeverText[] = {"pem", "key", "p8",       "p12",      "pfx",   "cer", "crt",
                                  "der", "jks", "keystore", "gpg",      "asc",   "mobileprovision",
                                  "provisionprofile",       "pdf",      "rtf"};

const QStringList& plainTextExtensions() {
  static const QStringList list = QStringLiteral(
      "txt text log out rst adoc asciidoc org tex bib srt vtt nfo csv tsv psv ipynb har map graphql gql proto prisma "
      "avsc jsonnet libsonnet cue dhall rego conf cnf lock sum mod work tf tfvars hcl nix bzl bazel star gn gni service "
      "desktop pbxproj xcfilelist modulemap sln iss nsi spec pro pri po pot strings stringsdict feature http rest mdc "
      "puml plantuml mmd mermaid dot gv php lua r pl pm ex exs erl hrl hs lhs clj cljs cljc edn elm fs fsi fsx ml mli "
      "nim zig sol jl cr d v sv vhd vhdl asm s pas vb bas f90 lisp el scm rkt tcl awk sed fish nu ps1 psm1 psd1 bat "
      "cmd vim coffee gleam odin hx purs res resi mojo wgsl glsl vert frag hlsl shader cu cuh ino astro hbs handlebars "
      "mustache jinja jinja2 j2 twig erb ejs pug haml slim liquid njk tmpl tpl wat ll")
                                    .split(QLatin1Char(' '));
  return list;
}

// Closes the descriptor on every path.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

MarkdownFileRefused refused(const char* sentence) { return {QString::fromUtf8(sentence)}; }

}  // namespace

QString extensionOf(const QString& path) {
  const QString name = lastPiece(path).toLower();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot + 1);
}

bool isMarkdownPath(const QString& path) {
  const QString name = lastPiece(path);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot <= 0) return false;
  return oneOf(name.mid(dot + 1).toLower(), {"md", "markdown", "mdown", "mkd", "mkdn"});
}

static bool neverText(const QString& path) {
  const QString extension = extensionOf(path);
  for (const char* never : kNeverText) {
    if (extension == QLatin1String(never)) return true;
  }
  return false;
}

bool isTextPath(const QString& path) {
  if (neverText(path)) return false;
  const QString extension = extensionOf(path);
  if (CodeHighlight::languageOf(path, std::nullopt)) return true;
  return plainTextExtensions().contains(extension);
}

bool looksLikeTextFileNow(const QString& path) {
  if (neverText(path)) return false;
  Descriptor file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  struct stat info {};
  if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  QByteArray bytes(8192, Qt::Uninitialized);
  qsizetype got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(file.fd, bytes.data() + got, size_t(bytes.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += n;
  }
  bytes.truncate(got);
  return TextBytes::sniff(bytes).has_value();
}

QCoro::Task<bool> looksLikeTextFile(const QString& path) {
  return onWorker([path] { return looksLikeTextFileNow(path); });
}

CodeRows CodeRows::of(const QStringList& lines, const std::vector<CodeMarks>& marks) {
  CodeRows out;
  out.firstRows_.reserve(size_t(lines.size()));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    const CodeMarks none;
    const CodeMarks& lineMarks = size_t(i) < marks.size() ? marks[size_t(i)] : none;
    out.firstRows_.push_back(int(out.rows_.size()));
    const int number = int(i) + 1;
    if (line.size() <= kRowLength) {
      out.rows_.push_back({number, line, lineMarks, true});
      continue;
    }
    const int length = int(line.size());
    for (int k = 0; k < length;) {
      int c = std::min(k + kRowLength, length);
      if (c < length) {
        for (int d = c; d > std::max(c - 200, k + 1); --d) {
          const QChar before = line[d - 1];
          if (before == u' ' || before == u'\t' || before == u',' || before == u';') {
            c = d;
            break;
          }
        }
        if (c - 1 > k && line[c].isLowSurrogate()) --c;
      }
      CodeMarks pieceMarks;
      for (const CodeMark& m : lineMarks) {
        if (m.end > k && m.start < c) pieceMarks.push_back({std::max(m.start, k) - k, std::min(m.end, c) - k, m.token});
      }
      out.rows_.push_back({number, line.mid(k, c - k), std::move(pieceMarks), k == 0});
      k = c;
    }
  }
  return out;
}

int CodeRows::rowOf(int line) const {
  if (firstRows_.empty()) return 0;
  const int index = std::clamp(line - 1, 0, int(firstRows_.size()) - 1);
  return firstRows_[size_t(index)];
}

QString MarkdownFiles::sizeText(qint64 bytes) {
  if (bytes < 1048576) return QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
  return QStringLiteral("%1 MB").arg(QString::number(double(bytes) / 1048576.0, 'f', 1));
}

std::optional<QString> MarkdownFiles::languageOf(const QString& path, const std::optional<QString>& firstLine) {
  if (std::optional<QString> known = CodeHighlight::languageOf(path, firstLine)) return known;
  const QString extension = extensionOf(path).isEmpty() ? lastPiece(path).toLower() : extensionOf(path);
  if (oneOf(extension, {"ipynb", "har", "map", "avsc"})) return QStringLiteral("json");
  if (oneOf(extension, {"conf", "cnf", "service", "desktop"})) return QStringLiteral("ini");
  if (extension == QLatin1String("stringsdict")) return QStringLiteral("xml");
  return std::nullopt;
}

QCoro::Task<MarkdownFileTextRead> MarkdownFiles::readText(const QString& path) {
  return onWorker([path] { return readTextNow(path); });
}

QCoro::Task<MarkdownFileShown> MarkdownFiles::show(const QString& path, const QString& text, qint64 bytes) {
  return onWorker([path, text, bytes] { return shownOf(path, text, bytes); });
}

QCoro::Task<MarkdownFileRead> MarkdownFiles::read(const QString& path) {
  // Not a coroutine itself: the worker's function owns its copy of the path.
  return onWorker([path] { return readNow(path); });
}

MarkdownFileTextRead MarkdownFiles::readTextNow(const QString& path) {
  // Open first and look at the descriptor: a named pipe or a device neither blocks the open nor
  // the reads, and what is checked is what is read.
  const QByteArray name = QFile::encodeName(path);
  Descriptor file{::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  struct stat info {};
  if (file.fd < 0) {
    if (::stat(name.constData(), &info) != 0) return refused("No file is at this path now.");
    if (S_ISDIR(info.st_mode)) return refused("This is a folder, not a file.");
    if (!S_ISREG(info.st_mode)) return refused("This is not a regular file.");
    return refused("vexa could not read this file. Check that you may open it.");
  }
  if (::fstat(file.fd, &info) != 0) return refused("No file is at this path now.");
  if (S_ISDIR(info.st_mode)) return refused("This is a folder, not a file.");
  if (!S_ISREG(info.st_mode)) return refused("This is not a regular file.");
  if (info.st_size > kLimit) {
    return MarkdownFileRefused{QStringLiteral("This file is %1; the viewer shows files of up to %2. Open it from the "
                                              "file manager instead.")
                                   .arg(sizeText(info.st_size), sizeText(kLimit))};
  }
  // At most one byte past the limit: a file that grows while read is refused, never read whole.
  QByteArray bytes(qsizetype(kLimit + 1), Qt::Uninitialized);
  qsizetype got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(file.fd, bytes.data() + got, size_t(bytes.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refused("vexa could not read this file. Check that you may open it.");
    if (n == 0) break;
    got += n;
  }
  if (got > kLimit) {
    return MarkdownFileRefused{QStringLiteral("This file grew past %1 while it was read.").arg(sizeText(kLimit))};
  }
  bytes.truncate(got);
  std::optional<QString> text = TextBytes::text(bytes);
  if (!text) return refused("This file does not hold text.");
  MarkdownFileText read;
  read.first = firstRows(path, *text, kFirstLines);
  read.text = std::move(*text);
  read.bytes = qint64(got);
  return read;
}

MarkdownFileRead MarkdownFiles::readNow(const QString& path) {
  MarkdownFileTextRead read = readTextNow(path);
  if (auto* refusal = std::get_if<MarkdownFileRefused>(&read)) return std::move(*refusal);
  auto& text = std::get<MarkdownFileText>(read);
  return shownOf(path, text.text, text.bytes);
}

CodeRows MarkdownFiles::firstRows(const QString& path, const QString& text, int count) {
  // Lines are cut as the document cuts them; a scan of the start gives the start's marks.
  qsizetype end = 0;
  for (int line = 0; line < count && end >= 0; ++line) {
    end = text.indexOf(u'\n', end);
    if (end >= 0) ++end;
  }
  const MarkdownDocument start = MarkdownDocument::plain(end < 0 ? text : text.left(end));
  const bool markdown = isMarkdownPath(path);
  const std::optional<QString> language =
      markdown ? std::optional<QString>(QStringLiteral("markdown")) : languageOf(path, start.lines().value(0));
  const std::vector<CodeMarks> marks =
      language ? CodeHighlight::lines(start.lines().join(QLatin1Char('\n')), language, int(kLimit))
               : std::vector<CodeMarks>();
  return CodeRows::of(start.lines(), marks);
}

MarkdownFileShown MarkdownFiles::shownOf(const QString& path, const QString& text, qint64 bytes) {
  const bool markdown = isMarkdownPath(path);
  MarkdownDocument document = markdown ? MarkdownDocument::of(text) : MarkdownDocument::plain(text);
  const std::optional<QString> language =
      markdown ? std::optional<QString>(QStringLiteral("markdown")) : languageOf(path, document.lines().value(0));
  const std::vector<CodeMarks> marks =
      language ? CodeHighlight::lines(document.lines().join(QLatin1Char('\n')), language, int(kLimit))
               : std::vector<CodeMarks>();
  CodeRows rows = CodeRows::of(document.lines(), marks);
  return MarkdownFileShown{std::move(document), std::move(rows), bytes};
}

}  // namespace vexa
