#pragma once

// The small Markdown reader behind every agent reply and previewed Markdown file: blocks of
// styled spans, with web links and links to files and lines. It does no input or output, keeps
// no state between calls and never fails on any text; nesting is bounded and every search is
// linear, so no reply can stall it.
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace vexa {

// Which path rules decide separators, drives and file paths.
enum class PathRules { posix, windows };

// A link of a span. Links compare by identity: one link label split into several styled spans
// shares one link object.
struct MdLink {
  virtual ~MdLink() = default;
};

struct MdWebLink final : MdLink {
  explicit MdWebLink(QUrl address) : url(std::move(address)) {}
  QUrl url;
};

struct MdPathLink final : MdLink {
  MdPathLink(QString path, std::optional<int> line = std::nullopt,
             std::optional<QString> anchor = std::nullopt, std::optional<QString> near = std::nullopt)
      : path(std::move(path)), line(line), anchor(std::move(anchor)), near(std::move(near)) {}

  QString path;  // empty for an anchor of the same document
  std::optional<int> line;
  std::optional<QString> anchor;
  std::optional<QString> near;  // a folder prefix ending in a separator

  // The absolute file the link names, resolved against a root folder when relative.
  std::optional<QString> localPath(const std::optional<QString>& root = std::nullopt) const;
  // The normalised path inside the root folder, or absent when it would lie outside.
  std::optional<QString> inside(const QString& root) const;
  // The link rebased on its near folder, or absent without one.
  std::shared_ptr<const MdPathLink> inNear() const;
};

using MdLinkPtr = std::shared_ptr<const MdLink>;

struct MdSpan {
  QString text{};
  bool bold = false;
  bool italic = false;
  bool strike = false;
  bool code = false;
  MdLinkPtr link{};

  // For logs: the text, then the words that apply joined with " · ".
  QString toString() const;
};

enum class MdAlign { start, center, end };

struct MdBlock;
using MdBlockPtr = std::shared_ptr<const MdBlock>;

struct MdListItem {
  QList<MdBlockPtr> blocks{};
  std::optional<bool> checked{};  // absent for a plain item
};

// A block of the model; `kind` tells which of the seven it is.
struct MdBlock {
  enum class Kind { paragraph, heading, code, quote, list, table, rule };
  explicit MdBlock(Kind kind) : kind(kind) {}
  virtual ~MdBlock() = default;
  const Kind kind;

  template <typename T>
  const T* as() const {
    return kind == T::kKind ? static_cast<const T*>(this) : nullptr;
  }
};

struct MdParagraph final : MdBlock {
  static constexpr Kind kKind = Kind::paragraph;
  explicit MdParagraph(QList<MdSpan> spans) : MdBlock(kKind), spans(std::move(spans)) {}
  QList<MdSpan> spans;
};

struct MdHeading final : MdBlock {
  static constexpr Kind kKind = Kind::heading;
  MdHeading(int level, QList<MdSpan> spans) : MdBlock(kKind), level(level), spans(std::move(spans)) {}
  int level;
  QList<MdSpan> spans;
};

struct MdCode final : MdBlock {
  static constexpr Kind kKind = Kind::code;
  MdCode(QString text, std::optional<QString> language)
      : MdBlock(kKind), text(std::move(text)), language(std::move(language)) {}
  QString text;
  std::optional<QString> language;
};

struct MdQuote final : MdBlock {
  static constexpr Kind kKind = Kind::quote;
  explicit MdQuote(QList<MdBlockPtr> blocks) : MdBlock(kKind), blocks(std::move(blocks)) {}
  QList<MdBlockPtr> blocks;
};

struct MdList final : MdBlock {
  static constexpr Kind kKind = Kind::list;
  MdList(QList<MdListItem> items, bool ordered, long long start)
      : MdBlock(kKind), items(std::move(items)), ordered(ordered), start(start) {}
  QList<MdListItem> items;
  bool ordered;
  long long start;
};

struct MdTable final : MdBlock {
  static constexpr Kind kKind = Kind::table;
  MdTable(QList<QList<MdSpan>> header, QList<QList<QList<MdSpan>>> rows, QList<MdAlign> aligns)
      : MdBlock(kKind), header(std::move(header)), rows(std::move(rows)), aligns(std::move(aligns)) {}
  QList<QList<MdSpan>> header;
  QList<QList<QList<MdSpan>>> rows;
  QList<MdAlign> aligns;
};

struct MdRule final : MdBlock {
  static constexpr Kind kKind = Kind::rule;
  MdRule() : MdBlock(kKind) {}
  static const MdBlockPtr& shared();
};

// Remembers the folder of the last path link that named one, so that a bare file name later in
// the same document links near it.
class MdNearFolders {
 public:
  explicit MdNearFolders(PathRules rules) : rules_(rules) {}
  QList<MdSpan> inlineSpans(const QString& text);

 private:
  PathRules rules_;
  std::optional<QString> folder_{};
};

struct AgentMarkdown {
  // Longer texts are shown unformatted.
  static constexpr qsizetype kMaxText = 200'000;
  // Deeper quotes and lists read as paragraphs; deeper emphasis and link labels as plain text.
  static constexpr int kMaxBlockDepth = 16;
  static constexpr int kMaxInlineDepth = 16;

  // The platform's path rules.
  static PathRules paths();
  // Windows rules for a root with a drive or two leading backslashes, else the platform's.
  static PathRules pathsOf(const QString& root);

  // The blocks of a whole text; `document` joins a paragraph's lines as a Markdown file does,
  // chat mode keeps every line break.
  static QList<MdBlockPtr> parse(const QString& text, bool document = false);
  static QList<MdBlockPtr> parse(const QString& text, bool document, PathRules rules);
  // The merged spans of one piece of inline text.
  static QList<MdSpan> inlineSpans(const QString& text);
  static QList<MdSpan> inlineSpans(const QString& text, PathRules rules);
  // A path link when the whole trimmed text names a file or folder.
  static std::shared_ptr<const MdPathLink> pathIn(const QString& text);
  static std::shared_ptr<const MdPathLink> pathIn(const QString& text, PathRules rules);
  // Whether a text is an absolute http or https address with a host.
  static bool isWebAddress(QStringView text);
};

}  // namespace vexa

// Spans and items move as bytes when their lists grow.
Q_DECLARE_TYPEINFO(vexa::MdSpan, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(vexa::MdListItem, Q_RELOCATABLE_TYPE);
