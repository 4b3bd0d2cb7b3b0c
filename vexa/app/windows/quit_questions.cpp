#include "vexa/app/windows/quit_questions.h"

#include <QCoroTask>

namespace vexa {

QuitQuestions::Handler QuitQuestions::attach(const void* view, Handler handler) {
  for (auto& entry : handlers_) {
    if (entry.first == view) {
      entry.second = handler;
      return handler;
    }
  }
  handlers_.append({view, handler});
  return handler;
}

void QuitQuestions::detach(const void* view) {
  handlers_.removeIf([view](const auto& entry) { return entry.first == view; });
  if (touched_ == view) touched_ = nullptr;
}

void QuitQuestions::touch(const void* view) {
  for (const auto& entry : handlers_) {
    if (entry.first == view) touched_ = view;
  }
}

QCoro::Task<std::optional<QuitChoice>> QuitQuestions::ask(AgentWork work) {
  Handler handler;
  for (const auto& entry : handlers_) {
    if (entry.first == touched_) handler = entry.second;
  }
  if (!handler && !handlers_.isEmpty()) handler = handlers_.last().second;
  if (!handler) co_return std::nullopt;
  const QuitChoice choice = co_await handler(std::move(work));
  co_return choice;
}

}  // namespace vexa
