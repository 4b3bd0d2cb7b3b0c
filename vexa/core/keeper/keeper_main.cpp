// vexa_keeper: started by the application with one end of a socket as standard input. The
// application writes "+ <pid>" when an agent starts (the agent leads its own process group) and
// "- <pid>" when it ended. When the socket closes - the application quit, crashed or was killed -
// every group still registered gets SIGKILL, so no agent outlives the application unwatched.
#include <cerrno>
#include <climits>
#include <csignal>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>

namespace {

// A line is at most "+ " and a pid; anything longer is not ours.
constexpr std::size_t kMaxLine = 32;

// The pid of "+ N" / "- N", or 0 when the text is not a plain decimal above 1. Groups 0 and 1 would
// make kill() reach our own group or every process.
pid_t readPid(std::string_view digits) {
  if (digits.empty() || digits.size() > 10) return 0;
  long long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  if (value <= 1 || value > INT_MAX) return 0;
  return static_cast<pid_t>(value);
}

void apply(std::string_view line, std::set<pid_t>& groups) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() < 3 || line[1] != ' ') return;
  const pid_t pid = readPid(line.substr(2));
  if (pid == 0 || pid == ::getpgrp()) return;
  if (line[0] == '+') {
    groups.insert(pid);
  } else if (line[0] == '-') {
    groups.erase(pid);
  }
}

}  // namespace

int main() {
  // Signals meant for the application's terminal must not end the keeper before its work is done.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);
  std::signal(SIGQUIT, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  // Hold nothing else of the application's open: a pipe kept open here could keep one of its
  // readers waiting.
  ::close_range(3, ~0U, 0);

  std::set<pid_t> groups;
  std::string pending;
  bool skipping = false;  // inside an overlong line, dropped up to its end
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    for (ssize_t i = 0; i < count; ++i) {
      const char c = buffer[i];
      if (c == '\n') {
        if (!skipping) apply(pending, groups);
        pending.clear();
        skipping = false;
      } else if (!skipping) {
        pending.push_back(c);
        if (pending.size() > kMaxLine) {
          pending.clear();
          skipping = true;
        }
      }
    }
  }
  for (pid_t group : groups) ::kill(-group, SIGKILL);
  return 0;
}
