#include "vexa/core/platform/own_grants.h"

#include <QCoroTask>

namespace vexa {

QString toStored(OwnGrant grant) {
  switch (grant) {
    case OwnGrant::screenRecording:
      return QStringLiteral("screenRecording");
    case OwnGrant::accessibility:
      return QStringLiteral("accessibility");
  }
  return {};
}

std::optional<OwnGrant> ownGrantFromStored(const QString& stored) {
  for (OwnGrant grant : {OwnGrant::screenRecording, OwnGrant::accessibility}) {
    if (toStored(grant) == stored) return grant;
  }
  return std::nullopt;
}

QString label(OwnGrant grant) {
  switch (grant) {
    case OwnGrant::screenRecording:
      return QStringLiteral("Screen Recording");
    case OwnGrant::accessibility:
      return QStringLiteral("Accessibility");
  }
  return {};
}

QString ownGrantPhrase(OwnGrant grant) {
  switch (grant) {
    case OwnGrant::screenRecording:
      return QStringLiteral("capture your screen and the windows of every app");
    case OwnGrant::accessibility:
      return QStringLiteral("read and control other apps: click, type and press keys in them");
  }
  return {};
}

QString ownGrantWarningTitle(OwnGrant grant) { return QStringLiteral("vexa has ") + label(grant); }

QString ownGrantWarningText(OwnGrant grant) {
  return QStringLiteral("Any agent in vexa can ") + ownGrantPhrase(grant) + QLatin1Char('.');
}

QString ownGrantSettingsButton(OwnGrant grant) {
  return QStringLiteral("Open ") + label(grant) + QStringLiteral(" settings");
}

QCoro::Task<std::optional<QList<OwnGrant>>> OwnGrants::read() const { co_return std::nullopt; }

void OwnGrants::openSettings(OwnGrant) const {}

}  // namespace vexa
