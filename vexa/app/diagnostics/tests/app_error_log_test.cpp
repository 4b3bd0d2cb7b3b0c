#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>
#include <chrono>
#include <memory>

#include "vexa/app/diagnostics/app_error_log.h"
#include "vexa/app/diagnostics/bloc_log.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {
namespace {

// Stands in for the crash reports' rule: enough to see that every text passes through it.
QString firstLineOnly(const QString& text) { return text.section(QLatin1Char('\n'), 0, 0); }

class AppErrorLogTest : public ::testing::Test {
 protected:
  FakeClock clock;
  AppErrorLog log{firstLineOnly, clock};
};

TEST_F(AppErrorLogTest, RepeatsAreGroupedAndMovedToTheTop) {
  QStringList told;
  QObject window;
  log.attach(&window, [&](const AppErrorEntry& entry) { told.append(entry.message); });

  log.record("Git", "Push failed.\nremote: denied", "exit 1");
  clock.advance(std::chrono::seconds(5));
  log.record("Chat", "Send failed.");
  clock.advance(std::chrono::seconds(5));
  // The same problem after scrubbing: a different second line does not matter.
  log.record("Git", "Push failed.\nsomething else", "exit 1");

  ASSERT_EQ(log.entries().size(), 2);
  const AppErrorEntry& top = log.entries()[0];
  EXPECT_EQ(top.message, "Push failed.");
  EXPECT_EQ(top.count, 2);
  EXPECT_EQ(top.last.msecsTo(QDateTime(top.first)), -10000);
  EXPECT_EQ(log.entries()[1].source, "Chat");
  EXPECT_EQ(told, QStringList({"Push failed.", "Send failed."}));

  EXPECT_EQ(top.text(), top.last.toString(Qt::ISODateWithMs) +
                            " · Git · 2 occurrences\nPush failed.\nexit 1");
  EXPECT_EQ(log.entries()[1].text().split('\n').size(), 2);
  EXPECT_TRUE(log.entries()[1].text().contains(" · Chat · 1 occurrence\n"));

  log.clear();
  EXPECT_TRUE(log.entries().isEmpty());
}

TEST_F(AppErrorLogTest, KeepsTheNewestTwoHundredProblems) {
  for (int i = 0; i < 201; ++i) log.record("Source", QString("Problem %1").arg(i));
  ASSERT_EQ(log.entries().size(), 200);
  EXPECT_EQ(log.entries().first().message, "Problem 200");
  EXPECT_EQ(log.entries().last().message, "Problem 1");
  // One record, one new state.
  const int version = log.state().version();
  log.record("Source", "Problem 5");
  EXPECT_EQ(log.state().version(), version + 1);
  EXPECT_EQ(log.entries().first().count, 2);
}

TEST_F(AppErrorLogTest, NewProblemsGoToTheTouchedWindowElseTheLastRegistered) {
  QStringList told;
  auto first = std::make_unique<QObject>();
  auto second = std::make_unique<QObject>();
  QObject stranger;
  log.attach(first.get(), [&](const AppErrorEntry& e) { told.append("first:" + e.message); });
  log.attach(second.get(), [&](const AppErrorEntry& e) { told.append("second:" + e.message); });

  log.record("S", "a");
  log.touch(first.get());
  log.touch(&stranger);  // not registered: ignored
  log.record("S", "b");
  log.detach(first.get());
  log.record("S", "c");
  second.reset();  // a window that goes away is detached
  log.record("S", "d");
  EXPECT_EQ(told, QStringList({"second:a", "first:b", "second:c"}));
  EXPECT_EQ(log.entries().size(), 4);
}

TEST_F(AppErrorLogTest, AClosedLogIgnoresRecords) {
  log.close();
  EXPECT_NO_THROW(log.record("S", "after close"));
  EXPECT_TRUE(log.entries().isEmpty());
}

TEST(BlocLogSelection, ParsesTheVariable) {
  struct Case {
    std::optional<QString> value;
    BlocLogSelection selection;
  };
  const Case cases[] = {
      {std::nullopt, {}},
      {QString(" all "), {true, {}}},
      {QString("*"), {true, {}}},
      {QString("1"), {true, {}}},
      {QString(" WindowBloc, ,appErrorLog ,"), {false, {"windowbloc", "apperrorlog"}}},
      {QString(""), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    EXPECT_EQ(BlocLogSelection::parse(c.value), c.selection)
        << (c.value ? c.value->toStdString() : "unset");
  }
  EXPECT_TRUE(BlocLogSelection::parse(QString("apperrorlog")).selects("AppErrorLog"));
}

struct Numbers {
  int value = 0;
  bool operator==(const Numbers&) const = default;
};

class NumbersBloc : public FeatureBloc<Numbers> {
 public:
  NumbersBloc() : FeatureBloc(Numbers{}) {}
};

class ReadNumbers : public FeatureEvent<Numbers> {
 public:
  QCoro::AsyncGenerator<FeatureState<Numbers>> applyAsync(FeatureBloc<Numbers>& bloc) override {
    auto loading = bloc.state().copy({.isLoading = true});
    co_yield loading;
    throw FormatError(QStringLiteral("Unreadable numbers."));
  }
};

TEST_F(AppErrorLogTest, BlocLogRecordsFailuresWithTheLastEvent) {
  BlocLog observer(log, QString("numbersbloc"));
  VXBlocObserver::install(&observer);
  {
    NumbersBloc bloc;
    bloc.add(ReadNumbers());
    EXPECT_EQ(observer.lastEvent(bloc), "ReadNumbers");
    EXPECT_TRUE(bloc.state().hasError());

    NumbersBloc quiet;
    quiet.close();
    EXPECT_THROW(quiet.emitState(quiet.state().copy()), StateError);
  }
  VXBlocObserver::install(nullptr);
  ASSERT_EQ(log.entries().size(), 2);
  EXPECT_EQ(log.entries()[0].message, "An operation failed (StateError).");
  EXPECT_EQ(log.entries()[0].detail, "No event recorded.");
  const AppErrorEntry& entry = log.entries()[1];
  EXPECT_EQ(entry.source, "NumbersBloc");
  EXPECT_EQ(entry.message, "An operation failed (FormatError).");
  EXPECT_EQ(entry.detail, "Last event: ReadNumbers");
}

}  // namespace
}  // namespace vexa
