// Every agent test runs in a network namespace of its own with only loopback up, so no agent
// program can reach beyond this machine. Done before main, while the process has one thread.
#include <net/if.h>
#include <sched.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "vexa/core/agents/tests/loopback_only.h"

namespace {

bool enterLoopbackOnly() {
  if (::unshare(CLONE_NEWNET) != 0) return false;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  ::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP;
  up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  ::close(fd);
  return up;
}

const bool loopbackOnly = enterLoopbackOnly();

}  // namespace

bool vexa::testing::inLoopbackOnlyNetwork() { return loopbackOnly; }
