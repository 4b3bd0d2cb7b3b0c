#include "vexa/app/diagnostics/bloc_log.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include "vexa/app/diagnostics/app_error_log.h"

namespace vexa {

namespace {

Q_LOGGING_CATEGORY(blocTrace, "vexa.bloc")

}  // namespace

BlocLogSelection BlocLogSelection::parse(const std::optional<QString>& value) {
  BlocLogSelection selection;
  if (!value) return selection;
  const QString trimmed = value->trimmed();
  if (trimmed == QLatin1String("all") || trimmed == QLatin1String("1") ||
      trimmed == QLatin1String("*")) {
    selection.all = true;
    return selection;
  }
  for (const QString& part : trimmed.split(QLatin1Char(','))) {
    const QString name = part.trimmed().toLower();
    if (!name.isEmpty()) selection.names.append(name);
  }
  return selection;
}

bool BlocLogSelection::selects(const QString& typeName) const {
  return all || names.contains(typeName.toLower());
}

BlocLog::BlocLog(AppErrorLog& log, std::optional<QString> configuration, QObject* parent)
    : QObject(parent), log_(log), selection_(BlocLogSelection::parse(configuration)) {}

std::optional<QString> BlocLog::configured() {
  if (!qEnvironmentVariableIsSet("VEXA_BLOC_LOG")) return std::nullopt;
  return qEnvironmentVariable("VEXA_BLOC_LOG");
}

std::optional<QString> BlocLog::lastEvent(const VXBlocBase& bloc) const {
  auto it = lastEvents_.constFind(&bloc);
  if (it == lastEvents_.constEnd()) return std::nullopt;
  return *it;
}

void BlocLog::onEvent(VXBlocBase& bloc, const VXBlocEventBase& event) {
  const VXBlocBase* key = &bloc;
  if (!lastEvents_.contains(key)) {
    connect(&bloc, &QObject::destroyed, this, [this, key] { lastEvents_.remove(key); });
  }
  lastEvents_.insert(key, event.typeName());
  trace(bloc, QStringLiteral("event ") + event.typeName());
}

void BlocLog::onChange(VXBlocBase& bloc, const VXStateBase& current, const VXStateBase& next) {
  if (!selection_.all && selection_.names.isEmpty()) return;
  if (!selection_.selects(bloc.typeName())) return;
  trace(bloc, QStringLiteral("change ") + next.toString());
}

void BlocLog::onError(VXBlocBase& bloc, const std::exception_ptr& error) {
  const auto event = lastEvent(bloc);
  log_.record(bloc.typeName(),
              QStringLiteral("An operation failed (") + vxErrorTypeName(error) + QStringLiteral(")."),
              event ? QStringLiteral("Last event: ") + *event : QStringLiteral("No event recorded."));
  trace(bloc, QStringLiteral("error ") + vxErrorTypeName(error));
}

void BlocLog::trace(const VXBlocBase& bloc, const QString& text) const {
  if (!selection_.all && selection_.names.isEmpty()) return;
  if (!selection_.selects(bloc.typeName())) return;
  qCInfo(blocTrace).noquote() << log_.scrub(bloc.typeName() + QStringLiteral(": ") + text);
}

}  // namespace vexa
