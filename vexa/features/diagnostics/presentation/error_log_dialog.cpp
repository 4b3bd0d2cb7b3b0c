#include "vexa/features/diagnostics/presentation/error_log_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "vexa/app/diagnostics/app_error_log.h"
#include "vexa_ui/src/controls/app_dialogs.h"
#include "vexa_ui/src/controls/app_glyphs.h"
#include "vexa_ui/src/controls/small_controls.h"
#include "vexa_ui/src/widgets/control_colors.h"
#include "vexa_ui/src/widgets/notice_text.h"

namespace vexa {

ErrorLogDialog::ErrorLogDialog(AppErrorLog& log, QWidget* parent) : QDialog(parent), log_(log) {
  setObjectName(QStringLiteral("error-log"));
  setWindowTitle(QStringLiteral("Error log"));
  setModal(true);
  auto* column = new QVBoxLayout(this);
  column->addWidget(plainLabel(QStringLiteral("Error log"), 20, 600, TextRole::onSurface, this));
  auto* body = new QWidget(this);
  body->setFixedSize(720, 440);
  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->addWidget(plainLabel(QStringLiteral("This launch only · latest 200 problems · repeats are grouped."), 13,
                                   400, TextRole::secondary, body));
  empty_ = plainLabel(QStringLiteral("No errors recorded."), 13, 400, TextRole::secondary, body);
  empty_->setObjectName(QStringLiteral("error-log-empty"));
  empty_->setAlignment(Qt::AlignCenter);
  bodyLayout->addWidget(empty_, 1);
  auto* area = new QScrollArea(body);
  area->setObjectName(QStringLiteral("error-log-list"));
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* list = new QWidget;
  entries_ = new QVBoxLayout(list);
  entries_->setContentsMargins(0, 0, 0, 0);
  entries_->setSpacing(12);
  area->setWidget(list);
  bodyLayout->addWidget(area, 1);
  column->addWidget(body);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  copy_ = new QPushButton(QStringLiteral("Copy all"), this);
  copy_->setObjectName(QStringLiteral("error-log-copy"));
  clear_ = new QPushButton(QStringLiteral("Clear"), this);
  clear_->setObjectName(QStringLiteral("error-log-clear"));
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("error-log-close"));
  for (auto* b : {copy_, clear_, close}) {
    b->setProperty("variant", QStringLiteral("text"));
    b->setAutoDefault(false);
    actions->addWidget(b);
  }
  connect(copy_, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(allText()); });
  connect(clear_, &QPushButton::clicked, this, [this] { log_.clear(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  column->addLayout(actions);
  connect(&log_, &VXBlocBase::changed, this, [this] { rebuild(); });
  new EscapeCloses(this);
  rebuild();
  close->setFocus(Qt::OtherFocusReason);
}

QString ErrorLogDialog::allText() const {
  QStringList texts;
  for (const AppErrorEntry& entry : log_.entries()) texts << entry.text();
  return texts.join(QStringLiteral("\n\n"));
}

void ErrorLogDialog::rebuild() {
  while (QLayoutItem* item = entries_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const QList<AppErrorEntry>& entries = log_.entries();
  for (const AppErrorEntry& entry : entries) {
    auto* text = new NoticeText(entry.text());
    text->setObjectName(QStringLiteral("error-log-entry"));
    entries_->addWidget(text);
  }
  entries_->addStretch(1);
  const bool empty = entries.isEmpty();
  empty_->setVisible(empty);
  findChild<QWidget*>(QStringLiteral("error-log-list"))->setVisible(!empty);
  copy_->setEnabled(!empty);
  clear_->setEnabled(!empty);
}

QCoro::Task<void> showErrorLog(QWidget* context, AppErrorLog& log) {
  co_await openDialog(new ErrorLogDialog(log, context ? context->window() : nullptr));
}

}  // namespace vexa
