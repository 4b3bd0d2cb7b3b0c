#include "vexa_ui/src/state/background_work.h"

#include <QPointer>
#include <QWidget>

namespace vexa {

BackgroundWork::BackgroundWork(Hold hold, Note note, QWidget* host)
    : QObject(host), hold_(std::move(hold)), note_(std::move(note)) {}

void BackgroundWork::hold(const QString& label, OneShot<> work) const {
  if (hold_) hold_(label, std::move(work));
}

void BackgroundWork::note(const QString& title, const QString& detail) const {
  if (note_) note_(title, detail);
}

BackgroundWork* BackgroundWork::of(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* work = w->findChild<BackgroundWork*>(QString(), Qt::FindDirectChildrenOnly)) {
      return work;
    }
  }
  return nullptr;
}

void BackgroundWork::goOn(const QWidget* context, const QString& label, OneShot<> work,
                          std::function<QString()> describe, const QString& title) {
  BackgroundWork* found = of(context);
  if (!found) return;
  found->hold(label, work);
  // The window may close before the work ends; its notes go with it.
  work.then([window = QPointer<BackgroundWork>(found), describe = std::move(describe), title] {
    if (!window) return;
    window->note(title, describe ? describe() : QString());
  });
}

}  // namespace vexa
