#include "vexa_chat/src/base/secret_text.h"

#include <QRegularExpression>

namespace vexa {

QString redactSecrets(const QString& text) {
  constexpr auto caseless = QRegularExpression::CaseInsensitiveOption;
  static const QRegularExpression credentials(
      QStringLiteral("([a-z][a-z0-9+.\\-]*://)[^/\\s@]+@"), caseless);
  static const QRegularExpression tokenParameter(
      QStringLiteral("([?&](?:token|access_token|private_token)=)[^&\\s]*"), caseless);
  static const QRegularExpression tokens(
      QStringLiteral("\\b(?:gh[pousr]_[a-z0-9]{20,}"
                     "|github_pat_[a-z0-9_]{20,}"
                     "|glpat-[a-z0-9_\\-]{20,}"
                     "|sk-[a-z0-9_\\-]{20,}"
                     "|xox[abprs]-[a-z0-9\\-]{10,}"
                     "|bearer\\s+\\S+)"),
      caseless);
  QString result = text;
  result.replace(credentials, QStringLiteral("\\1"));
  result.replace(tokenParameter, QStringLiteral("\\1[token]"));
  result.replace(tokens, QStringLiteral("[token]"));
  return result;
}

}  // namespace vexa
