#pragma once

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "vexa/core/git/git_failure.h"
#include "vexa/core/git/git_prompts.h"

namespace vexa {

// How a remote command authenticates. No transport at all means git's installed credentials.
struct GitTransport {
  QString label;
  std::optional<QString> sshKey;  // path of a private key file
  std::optional<QString> host;    // the host an HTTPS token is for
  std::optional<QString> token;   // the HTTPS access token
  // The user name presented with the token; none lets the credential helper choose.
  std::optional<QString> username;
  // "SSH key <path>", "HTTPS token for <host>", both joined by " · ", or empty.
  QString description() const;
  bool operator==(const GitTransport&) const = default;
};

// What a transport adds to a git run. A token reaches git only through a 0600 file read by a
// credential helper; `secret` keeps that file until the last copy of the invocation is gone.
struct GitTransportInvocation {
  QMap<QString, QString> environment;
  QStringList options;  // placed before the git subcommand
  std::shared_ptr<const void> secret;
  bool operator==(const GitTransportInvocation&) const = default;

  // What a sign-in dialog hands back to retry a command with this transport; it keeps the token
  // file too.
  GitPromptRetry retry() const { return GitPromptRetry{options, environment, secret}; }
};

// The named options of GitService::remote.
struct GitRemoteOptions {
  bool ask = true;
  // Fast-forward pull only: awaited before the fetch, and before the merge.
  std::function<QCoro::Task<void>()> beforeFetch;
  std::function<QCoro::Task<void>()> beforeIntegrate;
  // The branch label and head a confirmation showed.
  std::optional<QString> expectedBranch;
  std::optional<QString> expectedHead;
  bool nonInteractive = false;
  std::optional<GitTransport> transport;
};

// The local branch and its upstream both have commits of their own: a fast-forward pull cannot
// combine them.
class PullDiverged : public GitFailure {
 public:
  PullDiverged(QString branch, QString upstream, QString upstreamCommit, int ahead, int behind, bool remote);
  const QString& branch() const { return branch_; }
  const QString& upstream() const { return upstream_; }
  const QString& upstreamCommit() const { return upstreamCommit_; }
  int ahead() const { return ahead_; }
  int behind() const { return behind_; }
  bool remote() const { return remote_; }
  QString kind() const override { return QStringLiteral("PullDiverged"); }

  QString mergeMessage() const { return mergeMessageFor(upstream_, remote_); }
  static QString mergeMessageFor(const QString& upstream, bool remote);

 private:
  QString branch_;
  QString upstream_;
  QString upstreamCommit_;
  int ahead_;
  int behind_;
  bool remote_;
};

}  // namespace vexa
