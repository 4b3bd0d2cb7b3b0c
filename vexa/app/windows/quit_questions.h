#pragma once

#include <QList>
#include <functional>
#include <optional>
#include <utility>

#include "vexa/app/windows/agent_work.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

// The windows that can ask the user about quitting, and the one touched last.
class QuitQuestions {
 public:
  using Handler = std::function<QCoro::Task<QuitChoice>(AgentWork)>;

  Handler attach(const void* view, Handler handler);
  void detach(const void* view);
  void touch(const void* view);
  bool canAsk() const { return !handlers_.isEmpty(); }
  // The touched view's answer, else the last registered one's; none without any.
  QCoro::Task<std::optional<QuitChoice>> ask(AgentWork work);

 private:
  QList<std::pair<const void*, Handler>> handlers_;
  const void* touched_ = nullptr;
};

}  // namespace vexa
