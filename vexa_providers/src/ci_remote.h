#pragma once

#include <QString>
#include <optional>

namespace vexa {

// The code-host kind, stored and compared by its member name.
enum class CiProvider { github, gitlab };

QString toStored(CiProvider provider);
std::optional<CiProvider> ciProviderFromStored(const QString& name);
// "GitHub" or "GitLab".
QString label(CiProvider provider);

// Hosts as the user types them and project paths as requests carry them.
namespace CiRemote {

inline const QString publicGitHubHost = QStringLiteral("github.com");
inline const QString publicGitLabHost = QStringLiteral("gitlab.com");
inline const QString publicGitHubApiHost = QStringLiteral("api.github.com");

// "https://" + the host in lower case (+ ":" + port when not 443); fails with a CiFailure asking
// for an HTTPS provider host.
QString normalizeHost(const QString& host);
// github or gitlab for the two public hosts; none for any other host, sub-hosts included.
std::optional<CiProvider> providerOf(const QString& host);
// At least two "/"-separated segments, none empty, "." or "..", and no white space, "?", "#", "%",
// backslash or control character.
bool validProject(const QString& path);

}  // namespace CiRemote

}  // namespace vexa
