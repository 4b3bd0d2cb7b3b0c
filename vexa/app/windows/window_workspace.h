#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "vexa/app/windows/changes_view.h"
#include "vexa/core/git/git_records.h"
#include "vexa/core/workspaces/workspace_profile.h"

namespace vexa {

// What a window page reads of an open repository model: its common git folder and the changes
// of its last status read. changed() fires on every change of the model.
class WindowRepositoryModel : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual QString commonDir() const = 0;
  // None before the first status read.
  virtual std::optional<QList<GitChange>> changes() const = 0;

 Q_SIGNALS:
  void changed();
};

// What a window page reads of the workspace model. changed() fires on every change.
class WindowWorkspace : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  // The open model of the repository at the path, or null; not owned.
  virtual WindowRepositoryModel* openModel(const QString& path) const = 0;
  // The workspace project whose folder the path is; none without a path or a match.
  virtual std::optional<ProjectProfile> projectForPath(const std::optional<QString>& path) const = 0;
  // The changes view new pages start with.
  virtual ChangesView changesView() const = 0;

 Q_SIGNALS:
  void changed();
};

// The CI state of one page; the page disposes it when it goes away or hands it on.
class PipelineController {
 public:
  virtual ~PipelineController() = default;
  virtual void dispose() = 0;
};

// The record of the repository operation running in a page.
struct RepositoryOperation {
  QStringList entries;
  bool running = false;
  bool operator==(const RepositoryOperation&) const = default;
};

// A note that background work of a page left for the user.
struct BackgroundNote {
  QString title;
  QString detail;
  bool operator==(const BackgroundNote&) const = default;
};

}  // namespace vexa
