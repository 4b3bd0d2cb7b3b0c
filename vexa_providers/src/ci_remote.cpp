#include "vexa_providers/src/ci_remote.h"

#include <QStringList>
#include <QUrl>

#include "vexa_providers/src/ci_failure.h"

namespace vexa {

QString toStored(CiProvider provider) {
  return provider == CiProvider::github ? QStringLiteral("github") : QStringLiteral("gitlab");
}

std::optional<CiProvider> ciProviderFromStored(const QString& name) {
  if (name == QLatin1String("github")) return CiProvider::github;
  if (name == QLatin1String("gitlab")) return CiProvider::gitlab;
  return std::nullopt;
}

QString label(CiProvider provider) {
  return provider == CiProvider::github ? QStringLiteral("GitHub") : QStringLiteral("GitLab");
}

namespace CiRemote {

QString normalizeHost(const QString& host) {
  const QString text = host.contains(QLatin1String("://")) ? host.trimmed()
                                                           : QStringLiteral("https://") + host.trimmed();
  const QUrl url(text, QUrl::StrictMode);
  const bool pathOk = url.path().isEmpty() || url.path() == QLatin1String("/");
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() ||
      !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment() || !pathOk) {
    throw CiFailure(QStringLiteral("Enter an HTTPS provider host, for example ") + publicGitHubHost +
                    QStringLiteral(" or ") + publicGitLabHost + QStringLiteral("."));
  }
  QString origin = QStringLiteral("https://") + url.host().toLower();
  const int port = url.port(443);
  if (port != 443) origin += QLatin1Char(':') + QString::number(port);
  return origin;
}

std::optional<CiProvider> providerOf(const QString& host) {
  const QString trimmed = host.trimmed();
  const QUrl url(trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("https://") + trimmed,
                 QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  const QString name = url.host().toLower();
  if (name == publicGitHubHost) return CiProvider::github;
  if (name == publicGitLabHost) return CiProvider::gitlab;
  return std::nullopt;
}

bool validProject(const QString& path) {
  const QStringList segments = path.split(QLatin1Char('/'));
  if (segments.size() < 2) return false;
  for (const QString& segment : segments) {
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) return false;
  }
  for (const QChar c : path) {
    if (c.isSpace() || c.unicode() < 32 || c == QLatin1Char('?') || c == QLatin1Char('#') ||
        c == QLatin1Char('%') || c == QLatin1Char('\\')) {
      return false;
    }
  }
  return true;
}

}  // namespace CiRemote

}  // namespace vexa
