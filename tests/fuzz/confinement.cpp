#include "confinement.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "require.h"

namespace tesmar::fuzz {
namespace {

fs::path confined_to;  // a global, because the system calls below have no other way to it

void check_creation(const char* path) {
  if (confined_to.empty()) return;
  const fs::path plain = fs::absolute(path).lexically_normal();
  const auto differs =
      std::mismatch(confined_to.begin(), confined_to.end(), plain.begin(), plain.end());
  require(differs.first == confined_to.end(), "nothing is created outside the root", path);
}

}  // namespace

Confinement::Confinement(const fs::path& root) {
  confined_to = root;
}

Confinement::~Confinement() {
  confined_to.clear();
}

}  // namespace tesmar::fuzz

// Takes the place of the C library's, for std::filesystem too.
extern "C" [[gnu::visibility("default")]] int mkdir(const char* path, mode_t mode) noexcept {
  tesmar::fuzz::check_creation(path);
  return mkdirat(AT_FDCWD, path, mode);
}

// The linker sends our own calls of open() here.
extern "C" int __wrap_open(const char* path, int flags, mode_t mode) {
  if (flags & O_CREAT) tesmar::fuzz::check_creation(path);
  return openat(AT_FDCWD, path, flags, mode);
}
