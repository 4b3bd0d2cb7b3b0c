// Chat links and the chat list's marks.
#include <QDateTime>

#include "vexa/app/workspace/git_workspace.h"
#include "vexa/core/platform/local_paths.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {

namespace {

constexpr std::size_t kMaxLinks = 10000;

Json linksOf(const PreferencesDocument& document) {
  auto it = document.kept.find("chatProjectLinks");
  return it != document.kept.end() && it->is_object() ? *it : Json::object();
}

// The oldest links go first.
void storeLinks(PreferencesDocument& document, Json links) {
  while (links.size() > kMaxLinks) links.erase(links.begin());
  document.kept["chatProjectLinks"] = std::move(links);
}

// A link checked by reading back its own stored form.
ChatLink checked(const ChatLink& link) { return ChatLink::fromJson(link.toJson()); }

}  // namespace

std::optional<ChatLink> GitWorkspace::chatLink(const QString& sessionId) const {
  const Json links = linksOf(prefs_);
  auto it = links.find(toStd(sessionId.toLower()));
  if (it == links.end()) return std::nullopt;
  try {
    return ChatLink::fromJson(*it);
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

QCoro::Task<void> GitWorkspace::linkChat(QString sessionId, ChatLink link) {
  const std::string key = toStd(chatSessionKey(sessionId));
  const ChatLink valid = checked(link);
  Edit edit = [key, valid](PreferencesDocument& document) {
    Json links = linksOf(document);
    links.erase(key);
    if (!valid.empty()) links[key] = valid.toJson();
    storeLinks(document, std::move(links));
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::addChatFolder(QString sessionId, QString folder) {
  const QString key = chatSessionKey(sessionId);
  Edit edit = [this, key, folder](PreferencesDocument& document) {
    ChatLink link = chatLink(key).value_or(ChatLink{});
    link.folders = distinctChatFolders(link.folders + QStringList{folder});
    const ChatLink valid = checked(link);
    Json links = linksOf(document);
    links.erase(toStd(key));
    links[toStd(key)] = valid.toJson();
    storeLinks(document, std::move(links));
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::removeChatProject(QString projectId) {
  Edit edit = [projectId](PreferencesDocument& document) {
    if (auto projects = document.kept.find("chatProjects"); projects != document.kept.end() && projects->is_array()) {
      Json kept = Json::array();
      for (const Json& entry : *projects) {
        const bool named = entry.is_object() && entry.contains("id") && entry["id"] == toStd(projectId);
        if (!named) kept.push_back(entry);
      }
      *projects = std::move(kept);
    }
    Json links = Json::object();
    const Json current = linksOf(document);
    for (const auto& [key, value] : current.items()) {
      std::optional<ChatLink> link;
      try {
        link = ChatLink::fromJson(value);
      } catch (const FormatError&) {
        links[key] = value;  // kept as read
        continue;
      }
      if (link->project != projectId) {
        links[key] = value;
      } else if (!link->folders.isEmpty()) {
        links[key] = ChatLink{std::nullopt, link->folders}.toJson();
      }
    }
    storeLinks(document, std::move(links));
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setCodexProjectsRead(bool value) {
  Edit edit = [value](PreferencesDocument& document) {
    document.codexProjectsRead = value;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::dismissChatImport() {
  Edit edit = [](PreferencesDocument& document) {
    document.chatImportDismissed = true;
    return true;
  };
  co_await change(std::move(edit));
}

namespace {

// The project whose reasoning setting applies to a folder: its own, else the deepest that holds it.
std::optional<ProjectProfile> chatProject(const GitWorkspace& workspace, const QString& folder) {
  if (auto project = workspace.projectForPath(folder)) return project;
  std::optional<ProjectProfile> best;
  for (const ProjectProfile& project : workspace.settings().projects) {
    if (!LocalPaths::same(project.path, folder) && !LocalPaths::within(project.path, folder)) continue;
    if (!best || project.path.size() > best->path.size()) best = project;
  }
  return best;
}

}  // namespace

bool GitWorkspace::reasoningShownFor(const QString& folder) const {
  const auto project = chatProject(*this, folder);
  return !project || !prefs_.reasoningHidden.contains(project->id);
}

QCoro::Task<void> GitWorkspace::setReasoningShown(QString folder, bool shown) {
  const auto project = chatProject(*this, folder);
  if (!project) co_return;
  const QString id = project->id;
  Edit edit = [id, shown](PreferencesDocument& document) {
    QStringList hidden = document.reasoningHidden;
    if (shown ? !hidden.removeAll(id) : hidden.contains(id)) return false;
    if (!shown) hidden.append(id);
    while (hidden.size() > 1000) hidden.removeFirst();
    document.reasoningHidden = hidden;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::recordJumpPick(QString target) {
  if (target.isEmpty() || target.size() > 4096) throw FormatError(QStringLiteral("Invalid jump target"));
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  Edit edit = [target, now](PreferencesDocument& document) {
    OrderedMap<JumpPick> picks = document.jumpPicks;
    JumpPick pick;
    for (qsizetype i = 0; i < picks.size(); ++i) {
      if (picks[i].first != target) continue;
      pick = picks.takeAt(i).second;
      break;
    }
    ++pick.count;
    pick.lastMillis = now;
    picks.append({target, pick});
    std::stable_sort(picks.begin(), picks.end(),
                     [](const auto& a, const auto& b) { return a.second.lastMillis > b.second.lastMillis; });
    while (picks.size() > 200) picks.removeLast();
    document.jumpPicks = picks;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::updateChatGroupMarks(
    QString view, std::function<std::pair<QStringList, QStringList>(QStringList, QStringList)> update) {
  if (view != QLatin1String("projects") && view != QLatin1String("folders")) {
    throw ArgumentError(QStringLiteral("Invalid argument"), QStringLiteral("view"), view);
  }
  auto valueOf = [&view](const OrderedMap<QStringList>& map) {
    for (const auto& [key, list] : map) {
      if (key == view) return list;
    }
    return QStringList();
  };
  const std::pair<QStringList, QStringList> marks =
      update(valueOf(prefs_.chatGroupPins), valueOf(prefs_.hiddenChatGroups));
  const QStringList& pins = marks.first;
  const QStringList& hidden = marks.second;
  for (const QString& key : pins + hidden) {
    if (key.isEmpty() || key.size() > 16384) throw FormatError(QStringLiteral("Invalid chat group"));
  }
  QStringList distinctHidden;
  for (const QString& key : hidden) {
    if (!distinctHidden.contains(key)) distinctHidden << key;
  }
  if (pins.size() > 1000 || distinctHidden.size() > 1000) {
    throw StateError(QStringLiteral("Too many pinned or hidden groups."));
  }
  QStringList distinctPins;
  for (const QString& key : pins) {
    if (!distinctPins.contains(key)) distinctPins << key;
  }
  Edit edit = [view, distinctPins, distinctHidden](PreferencesDocument& document) {
    auto set = [&view](OrderedMap<QStringList>& map, const QStringList& list) {
      for (auto& [key, value] : map) {
        if (key == view) {
          value = list;
          return;
        }
      }
      map.append({view, list});
    };
    set(document.chatGroupPins, distinctPins);
    set(document.hiddenChatGroups, distinctHidden);
    return true;
  };
  co_await change(std::move(edit));
}

}  // namespace vexa
