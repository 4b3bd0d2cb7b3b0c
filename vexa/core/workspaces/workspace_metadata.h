#pragma once

// The workspace metadata file: workspaces, projects, account profiles and saved chat links, carried
// to another computer and merged back in. Never holds a token.
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include "vexa/core/workspaces/preferences_document.h"

namespace vexa {

// What one import did.
struct WorkspaceImportSummary {
  int workspacesAdded = 0;
  int workspacesExtended = 0;
  int projectsAdded = 0;
  int projectsKnown = 0;
  int accountsAdded = 0;
  int accountsDiffering = 0;
  int chatLinksAdded = 0;
  int foldersMissing = 0;
  int accountsToSignIn = 0;

  // Whether the catalogue changes (known projects and differing accounts alone change nothing).
  bool addsAnything() const;
  // The sentence the management screen shows.
  QString describe() const;
  bool operator==(const WorkspaceImportSummary&) const = default;
};

// The checked content of a file.
struct ImportedMetadata {
  QList<WorkspaceProfile> workspaces;
  QList<ProjectProfile> projects;
  QList<AccountProfile> accounts;
  QList<SavedChatLink> chatLinks;
};

// The catalogue collections an import merges into.
struct MetadataCatalog {
  QList<WorkspaceProfile> workspaces;
  QList<ProjectProfile> projects;
  QList<AccountProfile> accounts;
  QList<SavedChatLink> chatLinks;
};

inline constexpr qsizetype kMetadataLimit = 4 * 1024 * 1024;

// The export document, indented by two spaces.
QByteArray exportWorkspaceMetadata(const PreferencesDocument& document, WallTime now);
// Checks the whole text; fails with a FormatError carrying the sentence for the user.
ImportedMetadata parseWorkspaceMetadata(const QByteArray& utf8);
// Every project and membership path of the file, each once.
QStringList metadataPaths(const ImportedMetadata& metadata);
// Adds what is missing to the catalogue in place; never replaces or renames what is there.
WorkspaceImportSummary mergeWorkspaceMetadata(const ImportedMetadata& metadata, const QSet<QString>& existingFolders,
                                              MetadataCatalog& catalog);

}  // namespace vexa
