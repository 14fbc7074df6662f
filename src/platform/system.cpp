#include "platform/system.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "base/error.h"
#include "platform/process.h"
#include "platform/signals.h"

namespace tesmar {

std::optional<int64_t> free_disk_bytes(const fs::path& path) {
  std::error_code error;
  const fs::space_info space = fs::space(path, error);
  if (error) return std::nullopt;
  return static_cast<int64_t>(space.available);
}

std::string host_name() {
  std::array<char, HOST_NAME_MAX + 1> name{};
  if (gethostname(name.data(), name.size() - 1) != 0) throw_os_error("gethostname");
  return name.data();
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void print_line(std::string_view line) {
  ignore_broken_pipes();
  const std::string text = std::string(line) + '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

fs::path own_program_file() {
  return resolved("/proc/self/exe");
}

fs::path own_module_file() {
  static const char anchor = 0;
  Dl_info module{};
  if (!dladdr(&anchor, &module)) throw Error("OSError", "cannot locate the module's file");
  return resolved(module.dli_fname);
}

void open_on_desktop(const fs::path& file) {
  const std::optional<fs::path> opener = find_program("xdg-open");
  if (!opener) throw_os_error("xdg-open", ENOENT);
  start_detached({.program = *opener, .arguments = {fs::absolute(file)}});
}

}  // namespace tesmar
