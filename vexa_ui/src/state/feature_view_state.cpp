#include "vexa_ui/src/state/feature_view_state.h"

#include <QVBoxLayout>

#include "vexa_chat/src/describe_error.h"
#include "vexa_ui/src/widgets/error_edge.h"

namespace vexa {

FeatureViewBase::FeatureViewBase(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
}

FeatureViewBase::~FeatureViewBase() = default;

ErrorEdge* FeatureViewBase::errorEdge() const { return edge_; }

void FeatureViewBase::setContent(QWidget* content) {
  if (content_) {
    layout_->removeWidget(content_);
    content_->deleteLater();
  }
  content_ = content;
  if (content_) layout_->addWidget(content_, 1);
}

void FeatureViewBase::showFeatureError(const std::exception_ptr& error,
                                       std::function<void()> dismiss) {
  dismiss_ = std::move(dismiss);
  if (!error) {
    if (edge_) {
      layout_->removeWidget(edge_);
      edge_->hide();
      edge_->deleteLater();
      edge_ = nullptr;
    }
    return;
  }
  if (!edge_) {
    edge_ = new ErrorEdge(this);
    layout_->insertWidget(0, edge_);
  }
  std::function<void()> action;
  if (dismiss_) {
    action = [this] {
      // A copy: the dismiss action may rebuild this view and replace dismiss_.
      auto dismiss = dismiss_;
      if (dismiss) dismiss();
    };
  }
  edge_->setOnDismiss(std::move(action));
  edge_->setMessage(describeError(error));
}

void FeatureViewBase::showEvent(QShowEvent* event) {
  bindFeature();
  QWidget::showEvent(event);
}

}  // namespace vexa
