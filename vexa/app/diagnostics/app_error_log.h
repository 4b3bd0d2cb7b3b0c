#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "vexa/app/diagnostics/app_error_entry.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_ui/src/state/feature_bloc.h"

class QObject;

namespace vexa {

// Makes one text safe to keep: the crash reports' scrubbing rule with the user's home folder
// (first line only, the home folder as "~", credentials and tokens removed, at most 300
// characters). Start-up hands in that rule; the log never keeps a text that did not pass it.
using TextScrubber = std::function<QString(const QString&)>;

// The in-memory log of this launch's problems, newest first, repeats grouped. Never written to
// disk. New problems go to the handler of the window the user touched last.
class AppErrorLog : public FeatureBloc<QList<AppErrorEntry>> {
 public:
  using Handler = std::function<void(const AppErrorEntry&)>;
  static constexpr int maxEntries = 200;

  explicit AppErrorLog(TextScrubber scrub, Clock& clock = systemClock(), QObject* parent = nullptr);

  // Never fails for the caller; a closed log ignores the call.
  void record(const QString& source, const QString& message, const QString& detail = {});
  void clear();

  // Registers or replaces the view's handler for new entries; answers the handler. A view that
  // is destroyed is detached.
  Handler attach(const QObject* view, Handler handler);
  void detach(const QObject* view);
  // A registered view becomes the one whose handler is told; others are ignored.
  void touch(const QObject* view);

  const QList<AppErrorEntry>& entries() const { return data(); }
  QString scrub(const QString& text) const { return scrub_(text); }

 private:
  TextScrubber scrub_;
  Clock& clock_;
  std::vector<std::pair<const QObject*, Handler>> handlers_;
  const QObject* touched_ = nullptr;
};

}  // namespace vexa
