#include "support/own_network.h"

#include <net/if.h>
#include <nss.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include <fmt/format.h>

#include "base/files.h"

namespace tesmar::test {
namespace {

// An ordinary user gets the right through a user namespace, in which the ids stay what they were.
bool enter_new_network() {
  if (unshare(CLONE_NEWNET) == 0) return true;
  const std::string user = fmt::format("{0} {0} 1", geteuid());
  const std::string group = fmt::format("{0} {0} 1", getegid());
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
  File::update("/proc/self/setgroups").write("deny");
  File::update("/proc/self/uid_map").write(user);
  File::update("/proc/self/gid_map").write(group);
  return true;
}

bool raise_loopback() {
  ifreq request{};
  std::strcpy(request.ifr_name, "lo");
  request.ifr_flags = IFF_UP;
  const Descriptor any(socket(AF_INET, SOCK_DGRAM, 0));
  return ioctl(any.get(), SIOCSIFFLAGS, &request) == 0;
}

}  // namespace

OwnNetwork::OwnNetwork() : isolated_(enter_new_network() && raise_loopback()) {
  // A caching name daemon is reached through a file, from any network.
  __nss_configure_lookup("hosts", "files");
}

}  // namespace tesmar::test
