#include <gtest/gtest.h>

#include <QCoroTask>
#include <QVariantMap>

#include "vexa/core/platform/desktop_actions.h"
#include "vexa/core/platform/file_drops.h"
#include "vexa/core/platform/window_support_channel.h"
#include "testing/test_support.h"

namespace vexa {
namespace {

// The launcher's end as a record of calls; methods it lacks answer "not implemented".
class RecordingChannel : public WindowSupportChannel {
 public:
  QCoro::Task<QVariant> call(QString method, QVariant argument) override {
    calls.append(method + " " + (argument.typeId() == QMetaType::QVariantMap
                                     ? QString::number(argument.toMap().value("viewId").toInt()) + " " +
                                           (argument.toMap().value("wanted").toBool() ? "true" : "false")
                                     : argument.toString()));
    if (!answers.contains(method)) throw ChannelNotImplemented(method);
    co_return answers.value(method);
  }
  QStringList calls;
  QMap<QString, QVariant> answers;
};

TEST(FileDrops, OwnersAndRegionsTellTheHostOnceWhetherAWindowWantsDrops) {
  RecordingChannel channel;
  FileDrops drops(&channel);
  const int chat = 0, form = 0;
  drops.claim(1, &chat);
  drops.claim(1, &chat);
  drops.claim(1, &form);
  EXPECT_TRUE(drops.owns(1, &form));
  drops.release(1, &form);
  EXPECT_TRUE(drops.owns(1, &chat));
  drops.release(1, &form);
  drops.release(1, &chat);
  EXPECT_FALSE(drops.wanted(1));
  EXPECT_EQ(channel.calls, (QStringList{"setDropsWanted 1 true", "setDropsWanted 1 false"}));
}

TEST(FileDrops, TheLastRegionUnderThePointerTakesTheDropElseTheStreams) {
  FileDrops drops;
  QStringList seen;
  auto region = [&](const char* name, QRectF box) {
    auto r = std::make_shared<DropRegion>();
    r->bounds = [box] { return std::optional<QRectF>(box); };
    r->onDrop = [&seen, name](const FileDrop& drop) { seen.append(QString(name) + " drop " + drop.paths.join(',')); };
    r->onOver = [&seen, name](bool over) {
      if (over) seen.append(QString(name) + " over");
    };
    return r;
  };
  auto sidebar = region("sidebar", QRectF(0, 0, 100, 100));
  auto card = region("card", QRectF(50, 50, 100, 100));
  drops.claimRegion(2, sidebar);
  drops.claimRegion(2, card);
  QList<bool> over;
  QList<FileDrop> streamed;
  QObject::connect(&drops, &FileDrops::nativeDragOver, [&](bool value, int) { over.append(value); });
  QObject::connect(&drops, &FileDrops::nativeDrops, [&](const FileDrop& drop) { streamed.append(drop); });

  drops.dragged(2, true, QPointF(60, 60));   // both contain it: the later one wins
  drops.dragged(2, true, QPointF(150, 10));  // outside every region
  drops.dragged(2, true, QPointF(0, 0));     // a left and top edge is inside
  drops.dragged(2, false);
  EXPECT_EQ(seen, (QStringList{"card over", "sidebar over"}));
  EXPECT_EQ(over, (QList<bool>{true, false}));

  drops.dropped(FileDrop{{"/a"}, std::nullopt, 2}, QPointF(100, 20));  // the right edge is outside
  drops.dropped(FileDrop{{"/b"}, std::nullopt, 2}, QPointF(99.5, 20));
  drops.dropped(FileDrop{{"/c"}, std::nullopt, 2}, std::nullopt);
  EXPECT_EQ(seen.mid(2), QStringList{"sidebar drop /b"});
  ASSERT_EQ(streamed.size(), 2);
  EXPECT_EQ(streamed[0].paths, QStringList{"/a"});
}

TEST(FileDrops, PointsAndPastedFiles) {
  EXPECT_EQ(FileDrops::pointOf(QVariantList{10, 20.5}), QPointF(10, 20.5));
  EXPECT_FALSE(FileDrops::pointOf(QVariantList{1, 2, 3}));
  EXPECT_FALSE(FileDrops::pointOf(QVariant()));
  EXPECT_THROW(FileDrops::pointOf(QVariantList{"a", "b"}), ArgumentError);

  RecordingChannel channel;
  FileDrops drops(&channel);
  EXPECT_TRUE(vexa::testing::waitFor(drops.pastedFiles()).isEmpty());
  channel.answers["readPastedFiles"] = QVariantList{"/x", 3, "/y"};
  EXPECT_EQ(vexa::testing::waitFor(drops.pastedFiles()), (QStringList{"/x", "/y"}));
}

TEST(DesktopActions, TrashAndOpenFilesGoThroughTheLauncher) {
  RecordingChannel channel;
  EXPECT_THROW(vexa::testing::waitFor(moveToTrash(&channel, "relative/file")), ArgumentError);
  EXPECT_TRUE(channel.calls.isEmpty());
  channel.answers["trashItem"] = QString("/home/me/.local/share/Trash/files/f");
  EXPECT_EQ(vexa::testing::waitFor(moveToTrash(&channel, "/w/f")), "/home/me/.local/share/Trash/files/f");
  EXPECT_EQ(vexa::testing::waitFor(fileIsOpen(&channel, "/w/f")), std::nullopt);
  channel.answers["processesUsingFile"] = QVariantList{42};
  EXPECT_EQ(vexa::testing::waitFor(fileIsOpen(&channel, "/w/f")), std::optional<bool>(true));
  channel.answers["processesUsingFile"] = QVariantList{};
  EXPECT_EQ(vexa::testing::waitFor(fileIsOpen(&channel, "/w/f")), std::optional<bool>(false));
}

}  // namespace
}  // namespace vexa
