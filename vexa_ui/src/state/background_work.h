#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "vexa_chat/src/base/one_shot.h"

class QWidget;

namespace vexa {

// How a view reaches its window's background-work registry. The repository window attaches one
// to the root of its content; every widget below it, and every dialog parented there, finds it
// up its parent chain. The two operations stay bound to that one window.
class BackgroundWork : public QObject {
  Q_OBJECT

 public:
  // Registers a running operation under a label until the work completes. A registry that
  // takes a QCoro::Task (WindowBloc::holdBackground) gets one that awaits the one-shot.
  using Hold = std::function<void(const QString& label, OneShot<> work)>;
  // Appends a note (title, detail) to the window's background notes.
  using Note = std::function<void(const QString& title, const QString& detail)>;

  // Attached to host: host and everything below it reach it; it goes with the host.
  BackgroundWork(Hold hold, Note note, QWidget* host);

  void hold(const QString& label, OneShot<> work) const;
  void note(const QString& title, const QString& detail) const;

  // The nearest one at or above the widget, or null.
  static BackgroundWork* of(const QWidget* context);

  // Lets a running operation go on after its dialog closes: the window holds it under the label
  // until work completes, then notes the title with what describe answers at that moment,
  // whether the work succeeded or failed. Without a window's registry nothing is held or noted.
  static void goOn(const QWidget* context, const QString& label, OneShot<> work,
                   std::function<QString()> describe, const QString& title);

 private:
  Hold hold_;
  Note note_;
};

}  // namespace vexa
