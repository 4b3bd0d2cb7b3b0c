#include "vexa/core/workspaces/account_input.h"

#include <QRegularExpression>

namespace vexa {

std::optional<QString> accountInputProblem(const AccountProfile& account) {
  const QString incomplete = QStringLiteral("Enter a label and a valid author name and email.");
  if (account.label.trimmed().isEmpty()) return incomplete;
  if (account.provider != AccountProvider::git) return std::nullopt;
  // White space as JavaScript patterns count it: no-break space and the byte-order mark too.
  static const QRegularExpression email(
      QStringLiteral("^[^\\s\\x{FEFF}\\x{00A0}<>@]+@[^\\s\\x{FEFF}\\x{00A0}<>@]+\\z"));
  static const QRegularExpression unsafeName(QStringLiteral("[<>\\r\\n]"));
  if (account.authorName.trimmed().isEmpty() || !email.match(account.authorEmail).hasMatch() ||
      unsafeName.match(account.authorName).hasMatch()) {
    return incomplete;
  }
  const bool keyed = account.signing == QLatin1String("ssh") || account.signing == QLatin1String("openpgp") ||
                     account.signing == QLatin1String("x509");
  if (keyed && account.signingKey.trimmed().isEmpty()) return QStringLiteral("Enter the signing key.");
  return std::nullopt;
}

}  // namespace vexa
