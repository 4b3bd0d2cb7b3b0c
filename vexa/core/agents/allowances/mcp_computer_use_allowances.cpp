#include "vexa/core/agents/allowances/mcp_computer_use_allowances.h"

#include <QUrl>

#include "vexa_chat/src/chat/chat_form.h"

namespace vexa {

McpComputerUseAllowances::McpComputerUseAllowances(QString sessionId, Allowances allowances, Save save, Clock* clock)
    : sessionId_(std::move(sessionId)),
      allowances_(std::move(allowances)),
      save_(std::move(save)),
      clock_(clock ? *clock : systemClock()) {}

std::optional<QString> McpComputerUseAllowances::featureOf(const ChatForm& form) {
  const auto app = form.computerUseApp();
  if (!app) return std::nullopt;
  return QStringLiteral("mcpComputerUse:cua_repl:") + QString::fromLatin1(QUrl::toPercentEncoding(*app));
}

std::optional<bool> McpComputerUseAllowances::answer(const ChatForm& form) const {
  const auto feature = featureOf(form);
  if (!feature) return std::nullopt;
  const auto found = allowances_().find(*feature, sessionId_);
  if (!found || found->scope != AllowanceScope::chat) return std::nullopt;
  return found->allowed;
}

QCoro::Task<> McpComputerUseAllowances::allow(const ChatForm& form) {
  const auto feature = featureOf(form);
  if (!feature) co_return;
  Allowance allowance;
  allowance.feature = *feature;
  allowance.title = QStringLiteral("Computer Use in ") + form.computerUseApp().value_or(QString()) +
                    QStringLiteral(" through cua_repl");
  allowance.scope = AllowanceScope::chat;
  allowance.target = sessionId_;
  allowance.allowed = true;
  allowance.at = clock_.now();
  co_await save_(std::move(allowance));
}

}  // namespace vexa
