#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/files.h"

namespace tesmar {

// What an ordinary user may still write on the volume of an existing path.
std::optional<int64_t> free_disk_bytes(const fs::path& path);

std::string host_name();

// "" when the variable is not set.
std::string environment(const char* name);

// A line on standard output, at once. Without a console it is lost silently.
void print_line(std::string_view line);

// The shared library or program that this code was linked into, with links resolved.
fs::path own_module_file();

// The program that this process runs.
fs::path own_program_file();

// Hands a file to the desktop's application for it, without waiting. Throws std::system_error
// when there is no xdg-open.
void open_on_desktop(const fs::path& file);

}  // namespace tesmar
