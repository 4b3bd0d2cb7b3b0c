#pragma once

#include <QString>
#include <QCoroTask>
#include <functional>
#include <optional>

#include "vexa/core/git/user_allowances.h"
#include "vexa_chat/src/chat/computer_use_allowances.h"

namespace vexa {

// One chat's answers to the computer-use forms of the "cua_repl" MCP server: read from the user's
// standing answers (only those saved for this chat) and saved as "allowed for this chat".
class McpComputerUseAllowances : public ComputerUseAllowances {
 public:
  using Allowances = std::function<UserAllowances()>;
  using Save = std::function<QCoro::Task<>(Allowance)>;

  McpComputerUseAllowances(QString sessionId, Allowances allowances, Save save, Clock* clock = nullptr);

  // "mcpComputerUse:cua_repl:" and the application's name as a URI component; absent for a form
  // that is no computer-use request.
  static std::optional<QString> featureOf(const ChatForm& form);

  std::optional<bool> answer(const ChatForm& form) const override;
  QCoro::Task<> allow(const ChatForm& form) override;

  const QString& sessionId() const { return sessionId_; }

 private:
  QString sessionId_;
  Allowances allowances_;
  Save save_;
  Clock& clock_;
};

}  // namespace vexa
