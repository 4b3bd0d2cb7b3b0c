#pragma once

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

namespace vexa {

// Which worktree owns which local ports: terminals and a chat's servers publish the ports their
// processes listen on; a preview may load only loopback pages on ports its worktree owns alone.
class LivePreviewOwnership : public QObject {
  Q_OBJECT
 public:
  struct Claim {
    QSet<QString> identity;  // the processes holding the ports, as the publisher names them
    QSet<int> ports;         // 1 to 65535, never empty
    QString worktree;
    bool operator==(const Claim&) const = default;
  };

  using QObject::QObject;

  // Sets the publisher's claim; ports outside 1..65535 are dropped, and no port left drops the claim.
  void replace(const void* key, const QString& worktree, const QList<int>& ports, const QSet<QString>& identity = {});
  void remove(const void* key);
  // Drops every claim of the worktree or of a worktree inside it, and notifies.
  void removeWorktree(const QString& path);
  // The ports claimed for the worktree and for no other.
  QSet<int> portsOf(const QString& worktree) const;
  // Loopback http(s)/ws(s) without user info, on a port the worktree owns (80/443 when none is written).
  bool allows(const QString& worktree, const QUrl& url) const;
  const QMap<const void*, Claim>& claims() const { return claims_; }

  // The workspace's names for the same steps.
  bool dropInside(const QString& path);
  void dispose() { claims_.clear(); }

 signals:
  void changed();

 private:
  QMap<const void*, Claim> claims_;
};

}  // namespace vexa
