#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace vexa {

// What the Markdown viewer makes of a file's text: the lines the code view shows, the chunks the
// preview renders one by one, and the anchors a link jumps to. Built once on the reading worker.
class MarkdownDocument {
 public:
  static MarkdownDocument of(const QString& text);
  static MarkdownDocument plain(const QString& text);
  static QString headingSlug(const QString& heading);

  // The chunk of an anchor name, else of its lower-case form.
  std::optional<int> chunkOf(const QString& name) const;

  const QString& text() const { return text_; }
  const QStringList& lines() const { return lines_; }
  const QStringList& chunks() const { return chunks_; }
  // Names in the order met, with their chunk index.
  const QList<std::pair<QString, int>>& anchors() const { return anchors_; }

 private:
  QString text_;
  QStringList lines_;
  QStringList chunks_;
  QList<std::pair<QString, int>> anchors_;
};

}  // namespace vexa
