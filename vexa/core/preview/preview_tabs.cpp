#include "vexa/core/preview/preview_tabs.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include "vexa/core/platform/local_paths.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/json.h"

namespace vexa {

namespace {

constexpr int maxWorktreeLength = 4096;
constexpr int maxUrlLength = 8192;

bool isLoopbackHost(const QString& host) {
  return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") ||
         host == QLatin1String("::1") || host == QLatin1String("[::1]");
}

// An "@" in the authority is user information, even when empty ("http://@localhost/").
bool hasUserPart(const QString& urlText) {
  const qsizetype start = urlText.indexOf(QLatin1String("://"));
  if (start < 0) return false;
  qsizetype end = start + 3;
  while (end < urlText.size() && urlText[end] != u'/' && urlText[end] != u'?' && urlText[end] != u'#') {
    ++end;
  }
  return urlText.mid(start + 3, end - start - 3).contains(QLatin1Char('@'));
}

int defaultPort(const QString& scheme) { return scheme == QLatin1String("https") ? 443 : 80; }

std::optional<PreviewTab> readTab(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto worktreeValue = value.find("worktree");
  auto urlValue = value.find("url");
  if (worktreeValue == value.end() || !worktreeValue->is_string()) return std::nullopt;
  if (urlValue == value.end() || !urlValue->is_string()) return std::nullopt;
  const QString worktreeText = fromStd(worktreeValue->get<std::string>());
  const QString urlText = fromStd(urlValue->get<std::string>());
  if (worktreeText.size() > maxWorktreeLength || urlText.size() > maxUrlLength) return std::nullopt;
  if (!LocalPaths::isAbsolute(worktreeText)) return std::nullopt;

  const QUrl url(urlText, QUrl::StrictMode);
  if (!url.isValid() || !url.userInfo().isEmpty() || hasUserPart(urlText)) return std::nullopt;
  PreviewTab tab;
  tab.worktree = normalizedPreviewPath(worktreeText);
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
    if (!isLoopbackHost(url.host())) return std::nullopt;
    const int port = url.port(defaultPort(scheme));
    if (port < 1 || port > 65535) return std::nullopt;
    QUrl page = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    if (page.path().isEmpty()) page.setPath(QStringLiteral("/"));
    tab.url = page;
  } else if (scheme == QLatin1String("file")) {
    if (!url.host().isEmpty()) return std::nullopt;
    const QString filePath = url.toLocalFile();
    if (!LocalPaths::isAbsolute(filePath)) return std::nullopt;
    const QString file = normalizedPreviewPath(filePath);
    if (!LocalPaths::within(tab.worktree, file) || !isPreviewHtml(url.path())) return std::nullopt;
    tab.url = QUrl::fromLocalFile(file);
    QString root = LocalPaths::parent(file);
    if (auto stored = value.find("readRoot"); stored != value.end() && !stored->is_null()) {
      if (!stored->is_string()) return std::nullopt;
      root = fromStd(stored->get<std::string>());
    }
    if (!LocalPaths::isAbsolute(root)) return std::nullopt;
    root = normalizedPreviewPath(root);
    if (!LocalPaths::within(tab.worktree, root) || !LocalPaths::within(root, file)) {
      return std::nullopt;
    }
    tab.readRoot = root;
  } else {
    return std::nullopt;
  }
  auto title = value.find("title");
  tab.title = title != value.end() && title->is_string()
                  ? fromStd(title->get<std::string>()).left(PreviewTab::maxTitle)
                  : QStringLiteral("Preview");
  auto open = value.find("open");
  tab.open = !(open != value.end() && open->is_boolean() && !open->get<bool>());
  return tab;
}

}  // namespace

QString normalizedPreviewPath(const QString& path) { return QDir::cleanPath(path); }

bool isPreviewHtml(const QString& path) {
  return path.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) ||
         path.endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
}

QString PreviewTab::key() const {
  QString which;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
    which = QString::number(url.port(defaultPort(scheme)));
  } else {
    which = url.toString(QUrl::FullyEncoded);
  }
  return normalizedPreviewPath(worktree) + QLatin1Char('|') + which;
}

Json PreviewTab::toJson() const {
  Json json = Json::object();
  json["worktree"] = worktree;
  json["url"] = url.toString(QUrl::FullyEncoded);
  json["title"] = title;
  json["open"] = open;
  if (readRoot) json["readRoot"] = *readRoot;
  return json;
}

std::optional<PreviewTab> PreviewTab::read(const Json& value) {
  try {
    return readTab(value);
  } catch (const FormatError&) {
    return std::nullopt;
  } catch (const UnsupportedError&) {
    return std::nullopt;
  }
}

PreviewTabs PreviewTabs::fromJson(const Json& value) {
  if (!value.is_array()) return {};
  QList<PreviewTab> tabs;
  int count = 0;
  for (const Json& element : value) {
    if (count++ == maxRead) break;
    if (auto tab = PreviewTab::read(element)) tabs.append(*tab);
  }
  return PreviewTabs(tabs);
}

Json PreviewTabs::toJson() const {
  Json json = Json::array();
  for (const PreviewTab& tab : tabs_) json.push_back(tab.toJson());
  return json;
}

PreviewTabs PreviewTabs::put(const PreviewTab& tab) const {
  const QString key = tab.key();
  QList<PreviewTab> next{tab};
  for (const PreviewTab& present : tabs_) {
    if (present.key() != key) next.append(present);
  }
  return PreviewTabs(next);
}

PreviewTabs PreviewTabs::without(const QString& path) const {
  QList<PreviewTab> next;
  for (const PreviewTab& tab : tabs_) {
    if (!LocalPaths::within(path, tab.worktree)) next.append(tab);
  }
  return PreviewTabs(next);
}

QList<PreviewTab> PreviewTabs::bounded(const QList<PreviewTab>& tabs) {
  QList<PreviewTab> kept;
  QSet<QString> seen;
  QHash<QString, int> perWorktree;
  for (const PreviewTab& tab : tabs) {
    if (kept.size() == maxTabs) break;
    const QString key = tab.key();
    if (seen.contains(key)) continue;
    seen.insert(key);
    int& count = perWorktree[normalizedPreviewPath(tab.worktree)];
    if (count == maxPerWorktree) continue;
    ++count;
    kept.append(tab);
  }
  return kept;
}

}  // namespace vexa
