#include "vexa/core/preview/live_preview_ownership.h"

#include "vexa/core/platform/local_paths.h"

namespace vexa {

void LivePreviewOwnership::replace(const void* key, const QString& worktree, const QList<int>& ports,
                                   const QSet<QString>& identity) {
  QSet<int> kept;
  for (int port : ports) {
    if (port >= 1 && port <= 65535) kept.insert(port);
  }
  const auto it = claims_.constFind(key);
  if (it == claims_.constEnd() && kept.isEmpty()) return;
  if (it != claims_.constEnd() && LocalPaths::same(it->worktree, worktree) && it->ports == kept &&
      it->identity == identity) {
    return;
  }
  if (kept.isEmpty()) {
    claims_.remove(key);
  } else {
    claims_.insert(key, Claim{identity, kept, worktree});
  }
  emit changed();
}

void LivePreviewOwnership::remove(const void* key) {
  if (claims_.remove(key)) emit changed();
}

void LivePreviewOwnership::removeWorktree(const QString& path) { dropInside(path); }

bool LivePreviewOwnership::dropInside(const QString& path) {
  bool dropped = false;
  for (auto it = claims_.begin(); it != claims_.end();) {
    if (LocalPaths::same(it->worktree, path) || LocalPaths::within(path, it->worktree)) {
      it = claims_.erase(it);
      dropped = true;
    } else {
      ++it;
    }
  }
  emit changed();
  return dropped;
}

QSet<int> LivePreviewOwnership::portsOf(const QString& worktree) const {
  QSet<int> others;
  QSet<int> own;
  for (const Claim& claim : claims_) {
    if (claim.worktree == worktree || LocalPaths::same(claim.worktree, worktree)) {
      own += claim.ports;
    } else {
      others += claim.ports;
    }
  }
  return own - others;
}

bool LivePreviewOwnership::allows(const QString& worktree, const QUrl& url) const {
  const QString scheme = url.scheme().toLower();
  static const QSet<QString> schemes = {"http", "https", "ws", "wss"};
  static const QSet<QString> hosts = {"localhost", "127.0.0.1", "::1", "[::1]"};
  if (!schemes.contains(scheme) || !hosts.contains(url.host().toLower()) || !url.userInfo().isEmpty()) return false;
  int port = url.port();
  if (port == -1 && scheme == QLatin1String("http")) port = 80;
  if (port == -1 && scheme == QLatin1String("https")) port = 443;
  return port != -1 && portsOf(worktree).contains(port);
}

}  // namespace vexa
