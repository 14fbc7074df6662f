// Files and folders. Failures are std::system_error. A path that holds NUL is refused, or names
// nothing, because the system would silently cut it there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"

namespace tesmar {

namespace fs = std::filesystem;

// Owns a file descriptor.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor other) noexcept;
  ~Descriptor();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

class File {
 public:
  static File open(const fs::path& path);
  // For writing; empties an existing file.
  static File create(const fs::path& path);
  // For writing; keeps what an existing file holds.
  static File update(const fs::path& path);

  int descriptor() const { return descriptor_.get(); }
  int64_t size() const;
  // Fewer bytes than `size` only at the end of the file.
  size_t read(char* buffer, size_t size);
  // The same from `offset` on, leaving the position where it was.
  size_t read_at(int64_t offset, char* buffer, size_t size) const;
  // The rest of the file, a bounded piece at a time.
  void read_pieces(const std::function<void(std::string_view)>& take);
  void write(std::string_view bytes);
  // Several threads may write different parts at once.
  void write_at(int64_t offset, std::string_view bytes);
  void truncate(int64_t size);
  void sync();

 private:
  friend class AtomicFile;
  friend void append_to_file(const fs::path& path, std::string_view bytes,
                             std::optional<fs::perms> permissions);
  File(const fs::path& path, int flags, fs::perms permissions);

  fs::path path_;
  Descriptor descriptor_;
};

// Replaces `target` in one step, or not at all: it is written under a unique ".part" name beside
// the target, and removed unless committed. Creates no folder. Once committed, the content and the
// name are on disk.
class AtomicFile {
 public:
  // Without `permissions`, those of the file it replaces. `temporary` is for a caller that must
  // know the name before the file exists; it lies beside the target.
  explicit AtomicFile(fs::path target, std::optional<fs::perms> permissions = std::nullopt,
                      const fs::path& temporary = {});
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  void write(std::string_view bytes) { file_.write(bytes); }
  // For content that a library or a check reaches by name before the commit.
  const fs::path& temporary_path() const { return file_.path_; }
  void commit();

 private:
  fs::path target_;
  File file_;
  bool committed_ = false;
};

constexpr fs::perms OWNER_ONLY = fs::perms::owner_read | fs::perms::owner_write;

void write_atomically(const fs::path& path, std::string_view bytes,
                      std::optional<fs::perms> permissions = std::nullopt);
// In one write, creating the file and its folder. On a full disk no partial record stays.
// Appends to one file take turns, also between processes. The permissions are those of a new file.
void append_to_file(const fs::path& path, std::string_view bytes,
                    std::optional<fs::perms> permissions = std::nullopt);

std::string read_file(const fs::path& path);
std::optional<std::string> try_read_file(const fs::path& path);
// Skips a byte-order mark. Nothing when the file is missing, unreadable or no JSON.
std::optional<Json> read_json_file(const fs::path& path);
// The same for a file's text that has been read already.
std::optional<Json> parse_json_file_text(std::string_view text);
// The same, but whatever is no JSON object counts as an empty one.
JsonObject read_json_object(const fs::path& path);

// These never throw.
bool path_exists(const fs::path& path);
bool is_file(const fs::path& path);
bool is_folder(const fs::path& path);
bool remove_file(const fs::path& path);
// Sorted; empty when the folder cannot be read.
std::vector<fs::path> list_folder(const fs::path& folder);
// Visits every file below a folder, in no order. Passes over what cannot be read, and follows no
// link to a folder.
void walk_files(const fs::path& folder, const std::function<void(const fs::path&)>& visit);
// Absolute, with links resolved as far as the path exists.
fs::path resolved(const fs::path& path);
// Whether `path` is `folder` or lies below it, once both are resolved.
bool is_within(const fs::path& path, const fs::path& folder);

struct FileFacts {
  int64_t size = 0;
  double modified = 0;
};
FileFacts file_facts(const fs::path& path);
// Nothing for a file that cannot be looked at, such as one removed meanwhile.
std::optional<FileFacts> try_file_facts(const fs::path& path);

void make_folders(const fs::path& folder);

// Takes every right of the group and of others from a file or folder; the owner's stay. A link is
// left alone, and so is what it leads to. Nothing for a missing path.
void make_owner_only(const fs::path& path);
// make_folders, with `folder` itself its owner's alone from the start; the folders above it are
// not its own, and stay as they are.
void make_owner_only_folder(const fs::path& folder);
// make_owner_only for a folder and all that lies below it; where the folder is a link, for the one
// it leads to. Links below it are left alone. Returns what could not be changed, such as another
// user's file, which it passes over.
std::vector<fs::path> make_tree_owner_only(const fs::path& folder);
// An empty file that its owner alone may read, unless the path names something already. False when
// it made none. Never throws.
bool create_owner_only(const fs::path& path);
// Puts a finished file in the place of `target` in one step, once its content is on the disk.
void replace_file(const fs::path& finished, const fs::path& target);

// The last component of a name from outside, which may be written the Windows way: "C:a\b.zip"
// gives "b.zip".
std::string base_name(std::string_view name);

}  // namespace tesmar
