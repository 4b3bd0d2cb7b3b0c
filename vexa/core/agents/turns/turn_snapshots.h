#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/chat/chat_entry.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class GitService;

// The files of a worktree at one moment, as a git tree.
struct TurnSnapshot {
  QString root;
  QString tree;
  std::optional<QString> head;  // absent on an unborn branch
  WallTime at;
  QStringList skipped;  // left out for their size, relative with "/"

  bool operator==(const TurnSnapshot&) const = default;
};

// A file's last-modified time and size.
struct FileState {
  WallTime modified;
  qint64 size = 0;
  bool operator==(const FileState&) const = default;
};

// Snapshots of a worktree that never touch its index, refs or files (a temporary index holds the
// staging), and the changes between two of them.
class TurnSnapshots {
 public:
  static constexpr qint64 kMaxFile = 52'428'800;
  static constexpr qint64 kMaxTotal = 268'435'456;
  static constexpr qsizetype kFileDiff = 65'536;
  static constexpr qsizetype kTurnDiff = 1'048'576;
  static constexpr int kMaxCommits = 2000;

  using ReadStates = QHash<QString, std::optional<FileState>>;

  explicit TurnSnapshots(GitService& git, Clock& clock = systemClock()) : git_(git), clock_(clock) {}

  // Raises GitFailure. `read`, when given, gets the state of every path captured.
  QCoro::Task<TurnSnapshot> take(QString folder, bool limitTracked = false, qint64 maxFile = kMaxFile,
                                 ReadStates* read = nullptr);
  // Raises GitFailure when git cannot list or diff the trees. `edited`: paths the agent's own tools
  // changed in the turn.
  QCoro::Task<ChatTurnChanges> diff(TurnSnapshot from, TurnSnapshot to, QSet<QString> edited = {});

  static std::optional<FileState> stat(const QString& path);
  // The per-file pieces of a patch.
  static QStringList split(const QString& patch);

 private:
  struct Committed {
    QSet<QString> files;  // changed by commits brought in
    QSet<QString> own;    // changed by commits made during the turn
  };
  QCoro::Task<Committed> broughtIn(QString root, TurnSnapshot from, TurnSnapshot to);

  GitService& git_;
  Clock& clock_;
};

}  // namespace vexa
