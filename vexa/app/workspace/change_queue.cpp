#include "vexa/app/workspace/change_queue.h"

#include <QCoroTask>

namespace vexa {

namespace {

class IdleChangeQueue : public ChangeQueue {
 public:
  int version() const override { return 0; }
  bool settle(int) override { return false; }
  QCoro::Task<bool> drain() override { co_return true; }
  ChangeProjection project(const QList<GitChange>& changes,
                           const std::optional<QString>&) const override {
    return {changes, {}};
  }
  void close() override {}
};

}  // namespace

std::unique_ptr<ChangeQueue> makeIdleChangeQueue(ChangeQueue::Callbacks) {
  return std::make_unique<IdleChangeQueue>();
}

}  // namespace vexa
