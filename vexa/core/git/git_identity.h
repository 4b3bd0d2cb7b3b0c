#pragma once

#include <QString>

namespace vexa {

// What a commit takes from a Git identity of the workspace: who commits, and how commits are signed.
struct GitIdentity {
  QString label;
  QString authorName;
  QString authorEmail;
  // Empty (git's own configuration decides), "none", "ssh", "openpgp" or "x509".
  QString signing;
  // git's user.signingkey; for "ssh" a key file unless it begins with "key::"; "~/" is the home folder.
  QString signingKey;
  bool operator==(const GitIdentity&) const = default;
};

}  // namespace vexa
