#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "vexa_chat/src/transcripts/agent_markdown.h"
#include "vexa_ui/src/markdown/markdown_files.h"
#include "vexa_ui/src/markdown/markdown_view.h"
#include "vexa_ui/src/state/feature_bloc.h"

namespace vexa {

// Where to bring a view. Every request has a new serial, so two equal requests are told apart.
struct MarkdownTarget {
  int serial = 0;
  std::optional<int> line;        // 1-based
  std::optional<QString> anchor;
  bool operator==(const MarkdownTarget&) const = default;
};

// A file left behind by following a link, and the view it was shown in.
struct MarkdownHistoryEntry {
  QString path;
  MarkdownView view = MarkdownView::preview;
  bool operator==(const MarkdownHistoryEntry&) const = default;
};

struct MarkdownViewerData {
  static constexpr int kMaxHistory = 50;

  QString path;
  MarkdownView view = MarkdownView::preview;
  // The last read's result; kept while a new read of the same file runs. Shared: it holds the
  // whole file.
  std::shared_ptr<const MarkdownFileRead> read;
  bool loading = true;
  // The first rows of a file read for the first time, shown in the code view until `read` arrives.
  std::shared_ptr<const CodeRows> early;
  QList<MarkdownHistoryEntry> back;  // oldest first
  std::optional<MarkdownTarget> target;
  bool openingWindow = false;

  bool operator==(const MarkdownViewerData&) const = default;

  const MarkdownFileShown* shown() const { return read ? std::get_if<MarkdownFileShown>(read.get()) : nullptr; }
  const MarkdownFileRefused* refused() const {
    return read ? std::get_if<MarkdownFileRefused>(read.get()) : nullptr;
  }
};

// What following a link came to.
struct MarkdownFollowed {};
struct MarkdownFollowMissing {
  std::optional<QString> path;  // the first place looked at; none when the link names no local place
};
struct MarkdownFollowReveal {
  QString path;
  std::optional<int> line;
};
using MarkdownFollow = std::variant<MarkdownFollowed, MarkdownFollowMissing, MarkdownFollowReveal>;

// What a viewer is opened on.
struct MarkdownViewerInputs {
  QString path;
  std::optional<QString> folder;  // the chat's or project's folder: a second base for relative links
  std::optional<int> line;
  std::optional<QString> anchor;
  std::optional<MarkdownView> view;
};

// The state of one viewer: the file shown and how, its last read, the place to bring into view and
// the files left by following links. Reads run on a worker; only the newest read's result is applied,
// never after close and never to another file than the one it was read for.
class MarkdownViewerBloc : public FeatureBloc<MarkdownViewerData> {
 public:
  using Reader = std::function<QCoro::Task<MarkdownFileRead>(QString path)>;

  // Without a reader, files are read in two steps, first rows first.
  explicit MarkdownViewerBloc(MarkdownViewerInputs inputs, Reader reader = {}, QObject* parent = nullptr);

  const std::optional<QString>& folder() const { return folder_; }
  int readSerial() const { return readSerial_; }

  // Reads the current file again; the last result stays on screen meanwhile.
  void load();
  // Switches between preview and code; a file that is not Markdown stays in code.
  void show(MarkdownView view);
  // Brings a place of the current file into view.
  void jump(std::optional<QString> anchor, std::optional<int> line = std::nullopt);
  // Shows another file, remembering the current one.
  void open(const QString& path, std::optional<int> line, std::optional<QString> anchor = std::nullopt);
  // Returns to the newest history entry.
  void back();
  // Resolves and follows a link of the preview.
  MarkdownFollow follow(const MdPathLink& link);
  void setOpeningWindow(bool opening);

  // The view a path is shown in, given a line and a view asked for.
  static MarkdownView viewOf(const QString& path, std::optional<int> line, std::optional<MarkdownView> view);
  static std::optional<MarkdownTarget> targetOf(const QString& path, int serial, std::optional<QString> anchor,
                                                std::optional<int> line);

 protected:
  void onClosing() override;

 private:
  friend class MarkdownViewerRead;

  std::optional<QString> folder_;
  Reader reader_;
  int readSerial_ = 0;
  int targetSerial_ = 0;
};

}  // namespace vexa
