#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

// System permissions the application itself may hold, which every agent it starts inherits.
// In the order screens show them.
enum class OwnGrant { screenRecording, accessibility };

QString toStored(OwnGrant grant);
std::optional<OwnGrant> ownGrantFromStored(const QString& stored);
QString label(OwnGrant grant);
// What any agent can then do, as the warning's sentence continues it.
QString ownGrantPhrase(OwnGrant grant);

// The warning's texts for one held grant.
QString ownGrantWarningTitle(OwnGrant grant);   // "vexa has Screen Recording"
QString ownGrantWarningText(OwnGrant grant);    // "Any agent in vexa can capture ..."
QString ownGrantSettingsButton(OwnGrant grant); // "Open Screen Recording settings"

// Which grants the application holds. Linux has no such per-application grants, so it cannot tell
// and the warnings stay hidden.
class OwnGrants {
 public:
  virtual ~OwnGrants() = default;
  // The held grants in display order, or absent when that cannot be told.
  virtual QCoro::Task<std::optional<QList<OwnGrant>>> read() const;
  // Opens the system's settings page of the grant; there is none on Linux.
  virtual void openSettings(OwnGrant grant) const;
};

}  // namespace vexa
