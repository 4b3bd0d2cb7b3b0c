#include <gtest/gtest.h>

#include <QDialog>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/one_shot.h"
#include "vexa_ui/src/state/background_work.h"

namespace vexa {
namespace {

using Notes = QList<QPair<QString, QString>>;

// What the window's registry keeps: the labels held right now and the notes recorded.
struct Registry {
  QStringList held;
  Notes notes;

  BackgroundWork* attachTo(QWidget* host) {
    return new BackgroundWork(
        [this](const QString& label, OneShot<> work) {
          held << label;
          work.then([this, label] { held.removeOne(label); });
        },
        [this](const QString& title, const QString& detail) { notes << qMakePair(title, detail); },
        host);
  }
};

TEST(BackgroundWork, FoundUpTheParentChainIncludingDialogs) {
  QWidget window;
  Registry registry;
  BackgroundWork* work = registry.attachTo(&window);
  auto* content = new QWidget(&window);
  auto* dialog = new QDialog(content);
  auto* field = new QWidget(dialog);
  QWidget outsider;

  EXPECT_EQ(BackgroundWork::of(&window), work);
  EXPECT_EQ(BackgroundWork::of(field), work);
  EXPECT_EQ(BackgroundWork::of(&outsider), nullptr);
  EXPECT_EQ(BackgroundWork::of(nullptr), nullptr);
}

TEST(BackgroundWork, GoOnHoldsTheWorkAndNotesItsOutcomeWhenItEnds) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failing work" : "succeeding work");
    QWidget window;
    Registry registry;
    registry.attachTo(&window);
    auto* dialog = new QDialog(&window);

    OneShot<> run;
    QString outcome = QStringLiteral("nothing yet");
    BackgroundWork::goOn(dialog, QStringLiteral("Freeing build output of 2"), run,
                         [&] { return outcome; }, QStringLiteral("Free build output"));
    delete dialog;
    EXPECT_EQ(registry.held, QStringList{QStringLiteral("Freeing build output of 2")});
    EXPECT_TRUE(registry.notes.isEmpty());

    // The detail is asked for when the work ends, not when it was handed over.
    outcome = QStringLiteral("Freed 5 MB");
    if (fails) {
      run.fail(StateError(QStringLiteral("The disk went away.")));
    } else {
      run.complete();
    }
    EXPECT_TRUE(registry.held.isEmpty());
    EXPECT_EQ(registry.notes, (Notes{{QStringLiteral("Free build output"), QStringLiteral("Freed 5 MB")}}));
  }
}

TEST(BackgroundWork, GoOnOutsideAWindowOrAfterItClosedRecordsNothing) {
  Registry registry;
  auto* window = new QWidget;
  registry.attachTo(window);
  QWidget outsider;

  OneShot<> alone;
  BackgroundWork::goOn(&outsider, QStringLiteral("label"), alone, [] { return QStringLiteral("done"); },
                       QStringLiteral("title"));
  EXPECT_TRUE(registry.held.isEmpty());
  alone.complete();
  EXPECT_TRUE(registry.notes.isEmpty());

  OneShot<> outlived;
  BackgroundWork::goOn(window, QStringLiteral("label"), outlived, [] { return QStringLiteral("done"); },
                       QStringLiteral("title"));
  EXPECT_EQ(registry.held.size(), 1);
  delete window;
  outlived.complete();
  EXPECT_TRUE(registry.notes.isEmpty());
}

}  // namespace
}  // namespace vexa
