#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace vexa {

using Json = nlohmann::ordered_json;

// Whether a file may be shown as a preview page: its name ends in ".htm" or ".html", any case.
bool isPreviewHtml(const QString& path);

// One remembered preview tab: a page of a worktree's local server, or an HTML file inside it.
struct PreviewTab {
  static constexpr int maxTitle = 200;

  QString worktree;  // absolute and normalized
  QUrl url;          // http(s) on a loopback host, or the file URI of an HTML file in the worktree
  QString title;
  bool open = true;
  std::optional<QString> readRoot;  // file pages only: the folder below which the page may read

  // The worktree, "|", and the port of a server page or the whole URL of a file page.
  QString key() const;
  Json toJson() const;
  // The tab a stored value describes, or absent when it fails a check.
  static std::optional<PreviewTab> read(const Json& value);

  bool operator==(const PreviewTab&) const = default;
};

// The remembered tabs, most recently put first: at most 64, at most 16 of one worktree, one per key.
class PreviewTabs {
 public:
  static constexpr int maxTabs = 64;
  static constexpr int maxPerWorktree = 16;
  static constexpr int maxRead = 1024;

  PreviewTabs() = default;
  explicit PreviewTabs(const QList<PreviewTab>& tabs) : tabs_(bounded(tabs)) {}

  const QList<PreviewTab>& tabs() const { return tabs_; }

  // Reads the stored array; entries that fail their checks are dropped, never the whole list.
  static PreviewTabs fromJson(const Json& value);
  Json toJson() const;
  PreviewTabs put(const PreviewTab& tab) const;
  // Without the tabs of the worktree at or below the path.
  PreviewTabs without(const QString& path) const;
  // Earlier tabs win: a duplicate key keeps its first, a worktree its first 16.
  static QList<PreviewTab> bounded(const QList<PreviewTab>& tabs);

  bool operator==(const PreviewTabs&) const = default;

 private:
  QList<PreviewTab> tabs_;
};

// A local path in the normal form tabs keep: "." and ".." resolved, no repeated or trailing "/".
QString normalizedPreviewPath(const QString& path);

}  // namespace vexa
