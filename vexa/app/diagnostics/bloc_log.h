#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "vexa_ui/src/state/vx_bloc.h"

namespace vexa {

class AppErrorLog;

// Which containers VEXA_BLOC_LOG names: every one ("all", "1", "*") or the listed type names,
// lower-cased.
struct BlocLogSelection {
  bool all = false;
  QStringList names;

  bool operator==(const BlocLogSelection&) const = default;

  static BlocLogSelection parse(const std::optional<QString>& value);
  bool selects(const QString& typeName) const;
};

// The observer of every state container: remembers each container's last event and records
// failures in the error log. Containers that VEXA_BLOC_LOG names are also traced (events, changes,
// failures, scrubbed) to the "vexa.bloc" logging category, for developers; the error log records
// the same with or without the variable.
class BlocLog : public QObject, public VXBlocObserver {
  Q_OBJECT

 public:
  explicit BlocLog(AppErrorLog& log, std::optional<QString> configuration = configured(),
                   QObject* parent = nullptr);

  // The value of VEXA_BLOC_LOG; none when it is not set.
  static std::optional<QString> configured();

  const BlocLogSelection& selection() const { return selection_; }
  // The type name of the last event added to the container, if any.
  std::optional<QString> lastEvent(const VXBlocBase& bloc) const;

  void onEvent(VXBlocBase& bloc, const VXBlocEventBase& event) override;
  void onChange(VXBlocBase& bloc, const VXStateBase& current, const VXStateBase& next) override;
  void onError(VXBlocBase& bloc, const std::exception_ptr& error) override;

 private:
  void trace(const VXBlocBase& bloc, const QString& text) const;

  AppErrorLog& log_;
  BlocLogSelection selection_;
  // Entries leave with their container.
  QHash<const VXBlocBase*, QString> lastEvents_;
};

}  // namespace vexa
