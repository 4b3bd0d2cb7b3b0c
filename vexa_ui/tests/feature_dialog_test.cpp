#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "vexa_chat/src/base/failure.h"
#include "vexa_ui/src/state/feature_dialog.h"
#include "vexa_ui/src/widgets/error_edge.h"

namespace vexa {
namespace {

struct RenameData {
  QString name;
  bool operator==(const RenameData&) const = default;
};

using RenameDialog = FeatureDialog<RenameData>;

class FailingRename : public FeatureEvent<RenameData> {
 public:
  QCoro::AsyncGenerator<FeatureState<RenameData>> applyAsync(FeatureBloc<RenameData>&) override {
    throw StateError(QStringLiteral("The name is taken."));
    co_return;
  }
};

void flushPublications() { QCoreApplication::processEvents(); }

TEST(FeatureDialog, BuildsFromItsInputAndClosesItsBlocWithTheDialog) {
  auto* dialog = new QDialog;
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  int bodies = 0;
  QPointer<FeatureBloc<RenameData>> bloc;
  auto* body = new RenameDialog(
      RenameData{QStringLiteral("main")},
      [&](RenameDialog& context, FeatureBloc<RenameData>& feature, const RenameData& data) -> QWidget* {
        bloc = &feature;
        auto* label = qobject_cast<QLabel*>(context.body());
        if (!label) {
          ++bodies;
          label = new QLabel;
        }
        label->setText(data.name);
        return label;
      },
      dialog);
  (new QVBoxLayout(dialog))->addWidget(body);
  dialog->show();

  ASSERT_FALSE(bloc.isNull());
  auto* label = qobject_cast<QLabel*>(body->body());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "main");
  // The subtree reaches the dialog's bloc.
  EXPECT_EQ(RenameDialog::featureOf(label), bloc.data());
  EXPECT_EQ(RenameDialog::featureOf(dialog), nullptr);

  bloc->update(RenameData{QStringLiteral("topic")});
  flushPublications();
  EXPECT_EQ(label->text(), "topic");
  EXPECT_EQ(body->body(), label);
  EXPECT_EQ(bodies, 1);

  bloc->add(FailingRename());
  flushPublications();
  ASSERT_NE(body->errorEdge(), nullptr);
  EXPECT_EQ(body->errorEdge()->message(), "The name is taken.");
  EXPECT_EQ(label->text(), "topic");
  body->errorEdge()->dismissButton()->click();
  flushPublications();
  EXPECT_EQ(body->errorEdge(), nullptr);

  // The dialog leaves the screen: its bloc is closed and released.
  QPointer<QDialog> gone = dialog;
  dialog->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
  ASSERT_FALSE(bloc.isNull());
  EXPECT_TRUE(bloc->isClosed());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(bloc.isNull());
}

}  // namespace
}  // namespace vexa
