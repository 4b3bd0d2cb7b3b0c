#include "vexa/core/workspaces/workspace_metadata.h"

#include <QHash>
#include <QRegularExpression>

#include "vexa/core/workspaces/account_input.h"
#include "vexa_chat/src/activity/iso_time.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {

namespace {

constexpr qsizetype kMaxChatLinks = 200;
const char* kFormat = "vexa-workspace-metadata";

QString counted(int count, const QString& noun) {
  return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

[[noreturn]] void damaged(const QString& reason) {
  throw FormatError(QStringLiteral("The workspace export is damaged: ") + reason + QLatin1Char('.'));
}

[[noreturn]] void missingField() { damaged(QStringLiteral("a required field is missing")); }

bool metadataId(const QString& id) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,100}\\z"));
  return pattern.match(id).hasMatch();
}

// An absolute path of a POSIX system or of Windows (drive or network share).
bool portable(const QString& path) {
  static const QRegularExpression pattern(
      QStringLiteral("^(?:/|[A-Za-z]:[\\\\/]|\\\\\\\\[^\\\\/]+\\\\[^\\\\/]+)"));
  if (path.isEmpty() || path.contains(QChar(0)) || path.contains(QLatin1Char('\n'))) return false;
  return pattern.match(path).hasMatch();
}

bool nameFits(const QString& name) {
  const QString trimmed = name.trimmed();
  return !trimmed.isEmpty() && trimmed.size() <= 80;
}

const Json& requiredArray(const Json& document, const char* key) {
  auto it = document.find(key);
  if (it == document.end() || !it->is_array()) missingField();
  return *it;
}

template <typename T, typename Read>
QList<T> readRecords(const Json& list, Read read) {
  QList<T> records;
  for (const Json& entry : list) {
    if (!entry.is_object()) missingField();
    try {
      records.append(read(entry));
    } catch (const FormatError&) {
      missingField();
    }
  }
  return records;
}

template <typename T>
bool idsRepeat(const QList<T>& records) {
  QSet<QString> seen;
  for (const T& record : records) {
    if (seen.contains(record.id)) return true;
    seen.insert(record.id);
  }
  return false;
}

}  // namespace

bool WorkspaceImportSummary::addsAnything() const {
  return workspacesAdded + workspacesExtended + projectsAdded + accountsAdded + chatLinksAdded > 0;
}

QString WorkspaceImportSummary::describe() const {
  if (workspacesAdded + workspacesExtended + projectsAdded + accountsAdded == 0 && chatLinksAdded == 0) {
    return QStringLiteral("Nothing new to import: every workspace, project and account profile is already here.");
  }
  QStringList sentences;
  sentences << QStringLiteral("Imported ") + counted(workspacesAdded, QStringLiteral("workspace")) +
                   QStringLiteral(", added projects or accounts to ") +
                   counted(workspacesExtended, QStringLiteral("existing workspace")) + QLatin1Char('.');
  sentences << counted(projectsAdded, QStringLiteral("project")) + QStringLiteral(" added, ") +
                   counted(projectsKnown, QStringLiteral("project")) + QStringLiteral(" already known.");
  QString accounts = counted(accountsAdded, QStringLiteral("account profile")) + QStringLiteral(" added");
  if (accountsDiffering != 0) {
    accounts += QStringLiteral(", ") + counted(accountsDiffering, QStringLiteral("differing profile")) +
                QStringLiteral(" kept as it was here");
  }
  sentences << accounts + QLatin1Char('.');
  if (chatLinksAdded > 0) sentences << counted(chatLinksAdded, QStringLiteral("chat link")) + QStringLiteral(" added.");
  if (foldersMissing > 0) {
    sentences << counted(foldersMissing, QStringLiteral("project folder")) +
                     QStringLiteral(" missing on this computer: use Locate folder… in the sidebar.");
  }
  if (accountsToSignIn > 0) {
    sentences << QStringLiteral("Tokens are never exported: sign in to ") +
                     counted(accountsToSignIn, QStringLiteral("imported provider account")) +
                     QStringLiteral(" again in workspace settings → Accounts.");
  }
  return sentences.join(QLatin1Char(' '));
}

QByteArray exportWorkspaceMetadata(const PreferencesDocument& document, WallTime now) {
  Json out = Json::object();
  out["format"] = kFormat;
  out["version"] = 1;
  out["exportedAt"] = formatIsoTime(now);
  Json workspaces = Json::array();
  for (const WorkspaceProfile& workspace : document.workspaces) workspaces.push_back(workspace.toJson());
  out["workspaces"] = std::move(workspaces);
  Json projects = Json::array();
  for (const ProjectProfile& project : document.projects) projects.push_back(project.toJson());
  out["projects"] = std::move(projects);
  // The stored form holds no token: only the flag that one is kept.
  Json accounts = Json::array();
  for (const AccountProfile& account : document.accounts) accounts.push_back(account.toJson());
  out["accounts"] = std::move(accounts);
  Json links = Json::array();
  for (const SavedChatLink& link : document.chatLinks) {
    Json entry = Json::object();
    entry["cwd"] = link.cwd;
    entry["title"] = link.title;
    entry["url"] = link.url;
    entry["workspaceId"] = link.workspaceId;
    links.push_back(std::move(entry));
  }
  out["chatLinks"] = std::move(links);
  return QByteArray::fromStdString(out.dump(2));
}

ImportedMetadata parseWorkspaceMetadata(const QByteArray& utf8) {
  if (utf8.size() > kMetadataLimit) throw FormatError(QStringLiteral("The workspace export is larger than 4 MiB."));
  const Json document = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
  const QString notExport = QStringLiteral("This file is not a vexa workspace export.");
  if (document.is_discarded() || !document.is_object()) throw FormatError(notExport);
  auto format = document.find("format");
  if (format == document.end() || !format->is_string() || format->get<std::string>() != kFormat) {
    throw FormatError(notExport);
  }
  auto version = document.find("version");
  if (version == document.end() || !version->is_number_integer() || version->get<long long>() != 1) {
    const QString shown = version == document.end() ? QStringLiteral("null") : fromStd(version->dump());
    throw FormatError(QStringLiteral("This export uses format version ") + shown +
                      QStringLiteral(", which this vexa cannot read. Update vexa first."));
  }

  const Json& rawWorkspaces = requiredArray(document, "workspaces");
  ImportedMetadata metadata;
  metadata.workspaces = readRecords<WorkspaceProfile>(rawWorkspaces, WorkspaceProfile::fromJson);
  metadata.projects = readRecords<ProjectProfile>(requiredArray(document, "projects"), ProjectProfile::fromJson);
  metadata.accounts = readRecords<AccountProfile>(requiredArray(document, "accounts"), AccountProfile::fromJson);
  if (auto links = document.find("chatLinks"); links != document.end() && !links->is_null()) {
    if (!links->is_array()) missingField();
    for (std::size_t i = 0; i < links->size() && i < std::size_t(kMaxChatLinks); ++i) {
      const Json& entry = (*links)[i];
      if (!entry.is_object()) missingField();
      SavedChatLink link;
      using Field = std::pair<const char*, QString*>;
      const Field fields[] = {{"cwd", &link.cwd}, {"title", &link.title}, {"url", &link.url},
                              {"workspaceId", &link.workspaceId}};
      for (const auto& [key, field] : fields) {
        auto it = entry.find(key);
        if (it == entry.end() || !it->is_string()) missingField();
        *field = fromStd(it->get<std::string>());
      }
      metadata.chatLinks.append(link);
    }
  }

  if (metadata.workspaces.isEmpty()) damaged(QStringLiteral("it has no workspaces"));
  if (idsRepeat(metadata.workspaces) || idsRepeat(metadata.projects) || idsRepeat(metadata.accounts)) {
    damaged(QStringLiteral("identifiers repeat"));
  }
  auto badId = [](const auto& records) {
    for (const auto& record : records) {
      if (!metadataId(record.id)) return true;
    }
    return false;
  };
  if (badId(metadata.workspaces) || badId(metadata.projects) || badId(metadata.accounts)) {
    damaged(QStringLiteral("an identifier has unsupported characters"));
  }
  for (const WorkspaceProfile& workspace : metadata.workspaces) {
    if (!nameFits(workspace.name)) damaged(QStringLiteral("a workspace name is empty or too long"));
  }
  // Groups are checked as the file has them: the record drops unused ones when it is made.
  for (const Json& workspace : rawWorkspaces) {
    auto groups = workspace.find("groups");
    if (groups == workspace.end() || groups->is_null()) continue;
    QSet<QString> seen;
    for (const ProjectGroup& group : readRecords<ProjectGroup>(*groups, ProjectGroup::fromJson)) {
      if (seen.contains(group.id) || !metadataId(group.id) || !nameFits(group.name) || !portable(group.path)) {
        damaged(QStringLiteral("a project group is invalid"));
      }
      seen.insert(group.id);
    }
  }
  QSet<QString> projectIds;
  for (const ProjectProfile& project : metadata.projects) {
    if (!portable(project.path)) damaged(QStringLiteral("a project path is not an absolute path"));
    projectIds.insert(project.id);
  }
  QSet<QString> accountIds;
  for (const AccountProfile& account : metadata.accounts) accountIds.insert(account.id);
  auto reference = [&](const std::optional<QString>& value, const QString& keep) {
    return !value || *value == keep || accountIds.contains(*value);
  };
  const QString repository = WorkspaceProject::repositoryIdentity;
  const QString installed = WorkspaceProject::installedTransport;
  for (const WorkspaceProfile& workspace : metadata.workspaces) {
    bool fine = reference(workspace.identityId, repository) && reference(workspace.transportId, installed);
    for (const QString& accountId : workspace.accountIds) fine = fine && accountIds.contains(accountId);
    for (const WorkspaceProject& member : workspace.projects) {
      fine = fine && projectIds.contains(member.projectId) && portable(member.path) &&
             reference(member.identityId, repository) && reference(member.ciAccountId, QString()) &&
             reference(member.transportId, installed);
    }
    if (!fine) damaged(QStringLiteral("a workspace refers to a project or account that is not in the file"));
  }
  for (const AccountProfile& account : metadata.accounts) {
    if (accountInputProblem(account)) damaged(QStringLiteral("an account profile is incomplete"));
  }
  QSet<QString> workspaceIds;
  for (const WorkspaceProfile& workspace : metadata.workspaces) workspaceIds.insert(workspace.id);
  for (const SavedChatLink& link : metadata.chatLinks) {
    if (!workspaceIds.contains(link.workspaceId) || !link.url.startsWith(QLatin1String("https://"))) {
      damaged(QStringLiteral("a chat link is invalid"));
    }
  }
  return metadata;
}

QStringList metadataPaths(const ImportedMetadata& metadata) {
  QStringList paths;
  QSet<QString> seen;
  auto add = [&](const QString& path) {
    if (seen.contains(path)) return;
    seen.insert(path);
    paths << path;
  };
  for (const ProjectProfile& project : metadata.projects) add(project.path);
  for (const WorkspaceProfile& workspace : metadata.workspaces) {
    for (const WorkspaceProject& member : workspace.projects) add(member.path);
  }
  return paths;
}

WorkspaceImportSummary mergeWorkspaceMetadata(const ImportedMetadata& metadata, const QSet<QString>& existingFolders,
                                              MetadataCatalog& catalog) {
  WorkspaceImportSummary summary;

  for (const AccountProfile& account : metadata.accounts) {
    const AccountProfile* here = nullptr;
    for (const AccountProfile& local : catalog.accounts) {
      if (local.id == account.id) here = &local;
    }
    if (!here) {
      catalog.accounts.append(account);
      ++summary.accountsAdded;
      if (account.verifiedUserId || account.httpsToken) ++summary.accountsToSignIn;
    } else if (dumpJson(here->toJson()) != dumpJson(account.toJson())) {
      ++summary.accountsDiffering;
    }
  }

  QHash<QString, QString> standsFor;  // file project id to catalogue project id
  for (const ProjectProfile& project : metadata.projects) {
    const ProjectProfile* match = nullptr;
    for (const ProjectProfile& local : catalog.projects) {
      if (local.id == project.id) {
        match = &local;
        break;
      }
    }
    for (qsizetype i = 0; !match && i < catalog.projects.size(); ++i) {
      const ProjectProfile& local = catalog.projects[i];
      if ((!project.commonDir.isEmpty() && local.commonDir == project.commonDir) || local.path == project.path) {
        match = &local;
      }
    }
    if (match) {
      standsFor.insert(project.id, match->id);
      ++summary.projectsKnown;
    } else {
      catalog.projects.append(project);
      standsFor.insert(project.id, project.id);
      ++summary.projectsAdded;
      if (!existingFolders.contains(project.path)) ++summary.foldersMissing;
    }
  }
  auto pathOf = [&](const QString& projectId) {
    for (const ProjectProfile& project : catalog.projects) {
      if (project.id == projectId) return project.path;
    }
    return QString();
  };
  auto member = [&](WorkspaceProject entry) {
    entry.projectId = standsFor.value(entry.projectId);
    if (!existingFolders.contains(entry.path)) entry.path = pathOf(entry.projectId);
    return entry;
  };
  auto isMember = [](const WorkspaceProfile& workspace, const QString& projectId) {
    for (const WorkspaceProject& entry : workspace.projects) {
      if (entry.projectId == projectId) return true;
    }
    return false;
  };
  auto trimmedGroup = [](ProjectGroup group) {
    group.name = group.name.trimmed();
    return group;
  };

  for (const WorkspaceProfile& file : metadata.workspaces) {
    WorkspaceProfile* here = nullptr;
    for (WorkspaceProfile& local : catalog.workspaces) {
      if (local.id == file.id) here = &local;
    }
    if (!here) {
      WorkspaceProfile::Values values;
      values.color = file.color;
      WorkspaceProfile shell(file.id, QString());
      for (const WorkspaceProject& entry : file.projects) {
        const WorkspaceProject translated = member(entry);
        if (!isMember(shell, translated.projectId)) shell.projects.append(translated);
      }
      values.projects = shell.projects;
      values.accountIds = file.accountIds;
      for (const ProjectGroup& group : file.groups) values.groups.append(trimmedGroup(group));
      for (const QString& pinned : file.pinned) {
        if (standsFor.contains(pinned)) values.pinned.append(standsFor.value(pinned));
      }
      values.identityId = file.identityId;
      values.transportId = file.transportId;
      catalog.workspaces.append(WorkspaceProfile(file.id, file.name.trimmed(), std::move(values)));
      ++summary.workspacesAdded;
      continue;
    }
    const qsizetype groupsBefore = here->groups.size();
    bool added = false;
    for (const ProjectGroup& group : file.groups) {
      bool known = false;
      for (const ProjectGroup& local : here->groups) known = known || local.id == group.id;
      if (!known) here->groups.append(trimmedGroup(group));
    }
    for (const WorkspaceProject& entry : file.projects) {
      const WorkspaceProject translated = member(entry);
      if (isMember(*here, translated.projectId)) continue;
      here->projects.append(translated);
      added = true;
    }
    here->groups.removeIf([&](const ProjectGroup& group) {
      for (const WorkspaceProject& entry : here->projects) {
        if (entry.groupId == group.id) return false;
      }
      return true;
    });
    for (const QString& accountId : file.accountIds) {
      if (here->accountIds.contains(accountId)) continue;
      here->accountIds.append(accountId);
      added = true;
    }
    if (added || here->groups.size() > groupsBefore) ++summary.workspacesExtended;
  }

  for (const SavedChatLink& link : metadata.chatLinks) {
    if (catalog.chatLinks.size() >= kMaxChatLinks) break;
    bool present = false;
    for (const SavedChatLink& local : catalog.chatLinks) {
      present = present || (local.url == link.url && local.workspaceId == link.workspaceId && local.cwd == link.cwd);
    }
    if (present) continue;
    catalog.chatLinks.append(link);
    ++summary.chatLinksAdded;
  }
  return summary;
}

}  // namespace vexa
