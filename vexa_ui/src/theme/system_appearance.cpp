#include "vexa_ui/src/theme/system_appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace vexa {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");

// Read answers a variant inside a variant; ReadOne a single one.
QVariant unwrap(QVariant value) {
  while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
    value = value.value<QDBusVariant>().variant();
  }
  return value;
}

void apply(SystemAppearance& appearance, const QString& key, const QVariant& value) {
  bool ok = false;
  const uint number = value.toUInt(&ok);
  if (!ok) return;
  // color-scheme: 0 no preference, 1 dark, 2 light; contrast: 0 normal, 1 high;
  // reduced-motion: 0 no preference, 1 reduced.
  if (key == QStringLiteral("color-scheme")) appearance.dark = number == 1;
  if (key == QStringLiteral("contrast")) appearance.highContrast = number == 1;
  if (key == QStringLiteral("reduced-motion")) appearance.reducedMotion = number == 1;
}

}  // namespace

SystemAppearance SystemAppearanceWatcher::read(int timeoutMs) {
  SystemAppearance appearance;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return appearance;
  for (const QString& key : {QStringLiteral("color-scheme"), QStringLiteral("contrast"), QStringLiteral("reduced-motion")}) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kNamespace << key;
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
      // No portal at all: stop asking. A key the portal lacks: keep its default.
      if (reply.errorName() != QStringLiteral("org.freedesktop.portal.Error.NotFound")) break;
      continue;
    }
    apply(appearance, key, unwrap(reply.arguments().first()));
  }
  return appearance;
}

SystemAppearanceWatcher::SystemAppearanceWatcher(QObject* parent) : QObject(parent), current_(read()) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
  }
}

void SystemAppearanceWatcher::onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
  if (nameSpace != kNamespace) return;
  SystemAppearance next = current_;
  apply(next, key, unwrap(value.variant()));
  if (next == current_) return;
  current_ = next;
  emit changed(current_);
}

}  // namespace vexa
