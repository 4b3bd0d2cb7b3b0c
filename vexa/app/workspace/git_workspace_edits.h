#pragma once

// Lookups that the workspace's queued edits share: each names the sentence of a record gone.
#include <QList>
#include <QString>

#include "vexa/core/workspaces/preferences_document.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa::edits {

inline const AccountProfile* findAccount(const QList<AccountProfile>& accounts, const QString& id) {
  for (const AccountProfile& account : accounts) {
    if (account.id == id) return &account;
  }
  return nullptr;
}

inline WorkspaceProfile& editedWorkspace(PreferencesDocument& document, const QString& id) {
  for (WorkspaceProfile& workspace : document.workspaces) {
    if (workspace.id == id) return workspace;
  }
  throw StateError(QStringLiteral("Workspace no longer exists."));
}

inline WorkspaceProject& editedMember(WorkspaceProfile& workspace, const QString& projectId) {
  for (WorkspaceProject& member : workspace.projects) {
    if (member.projectId == projectId) return member;
  }
  throw StateError(QStringLiteral("Project is no longer linked to this workspace."));
}

}  // namespace vexa::edits
