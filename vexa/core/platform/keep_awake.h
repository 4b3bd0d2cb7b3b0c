#pragma once

#include <memory>
#include <optional>

namespace vexa {

// The system's request to stay awake while idle. On Linux a logind inhibitor lock: holding it is
// holding the file descriptor logind hands out.
class IdleSleepRequest {
 public:
  virtual ~IdleSleepRequest() = default;
  // Asks the system not to sleep while idle; answers the handle that release takes, or absent where
  // nothing can be asked (no logind runs). Fails with StateError "Cannot change the idle sleep
  // request." when the system refuses.
  virtual std::optional<int> hold() = 0;
  // Gives the request up. Fails with StateError "Cannot change the idle sleep request.".
  virtual void release(int handle) = 0;
};

// The request through logind's Inhibit on the system bus ("sleep:idle", blocking).
class LogindIdleSleepRequest : public IdleSleepRequest {
 public:
  std::optional<int> hold() override;
  void release(int handle) override;
};

// Keeps the computer awake while it serves remote devices. Never fails: a failed hold stores
// nothing, a failed release keeps the hold so that a later switch-off tries again.
class KeepAwake {
 public:
  explicit KeepAwake(std::unique_ptr<IdleSleepRequest> request =
                         std::make_unique<LogindIdleSleepRequest>());
  ~KeepAwake();
  KeepAwake(const KeepAwake&) = delete;
  KeepAwake& operator=(const KeepAwake&) = delete;

  void set(bool on);
  bool isHeld() const { return held_.has_value(); }

 private:
  std::unique_ptr<IdleSleepRequest> request_;
  std::optional<int> held_;
};

}  // namespace vexa
