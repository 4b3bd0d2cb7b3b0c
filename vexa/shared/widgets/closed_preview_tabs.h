#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QWidget>
#include <functional>

#include "vexa/core/preview/preview_tabs.h"

namespace vexa {

// The remembered preview tabs as the preview windows service keeps them; changed() on every change.
class RememberedPreviewTabs : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual QList<PreviewTab> tabs() const = 0;
  // Reopens a tab's address as a local server preview of the worktree.
  virtual QCoro::Task<void> reopen(PreviewTab tab) = 0;

 Q_SIGNALS:
  void changed();
};

// The closed preview tabs of one worktree, each with "Open"; takes no space when there are none.
class ClosedPreviewTabs : public QWidget {
  Q_OBJECT

 public:
  using Wrap = std::function<QWidget*(QList<QWidget*> rows)>;
  ClosedPreviewTabs(RememberedPreviewTabs* previews, QString worktree, Wrap wrap = {}, QWidget* parent = nullptr);

  // What follows "Closed · ": the file's path in the worktree, or host:port/path of a server.
  static QString location(const PreviewTab& tab, const QString& worktree);
  int rowCount() const { return rows_; }

 private:
  void rebuild();
  RememberedPreviewTabs* previews_;
  QString worktree_;
  Wrap wrap_;
  QWidget* shown_ = nullptr;
  int rows_ = 0;
};

}  // namespace vexa
