#include "vexa_ui/src/widgets/error_edge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace vexa {

ErrorEdge::ErrorEdge(QWidget* parent)
    : QWidget(parent), label_(new QLabel(this)), dismiss_(new QToolButton(this)) {
  setObjectName(QStringLiteral("error-edge"));
  label_->setWordWrap(true);
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  dismiss_->setText(QStringLiteral("×"));
  dismiss_->setToolTip(QStringLiteral("Dismiss"));
  dismiss_->setAccessibleName(QStringLiteral("Dismiss"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 4, 4, 4);
  layout->addWidget(label_, 1);
  layout->addWidget(dismiss_, 0, Qt::AlignTop);
  connect(dismiss_, &QToolButton::clicked, this, &ErrorEdge::dismissed);
}

void ErrorEdge::setMessage(const QString& message) { label_->setText(message); }

QString ErrorEdge::message() const { return label_->text(); }

}  // namespace vexa
