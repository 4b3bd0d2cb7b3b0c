#pragma once

#include <QCoroTask>
#include <optional>

namespace vexa {

struct ChatForm;

// The computer-use allowances of one chat's session, as the chat answers computer-use forms
// from them. The workspace's allowance store stands behind the real one.
class ComputerUseAllowances {
 public:
  virtual ~ComputerUseAllowances() = default;
  // For a computer-use request: the allowed flag the user saved for this chat; absent when there
  // is none, when it has another scope, or when the form is no such request.
  virtual std::optional<bool> answer(const ChatForm& form) const = 0;
  // Saves "allowed for this chat" for the application the form names; completes once stored.
  // Does nothing for any other form.
  virtual QCoro::Task<> allow(const ChatForm& form) = 0;
};

}  // namespace vexa
