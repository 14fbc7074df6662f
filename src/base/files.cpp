/*
 * Wraps the POSIX file calls so that failures become exceptions that carry the path, and
 * descriptors close themselves. Paths are tested for NUL before they reach the system, either by
 * throwing or by treating the path as absent. Whole-file replacement goes through a temporary file
 * that is written, synced and renamed, in that order. The functions that only ask about a path
 * swallow errors, and another group narrows rights to the owner.
 */
#include "base/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/error.h"
#include "base/temporary.h"

namespace tesmar {
namespace {

constexpr size_t PIECE_SIZE = 64 * 1024;
constexpr int64_t WRITE_BACK_WINDOW = 4 << 20;
constexpr auto DEFAULT_PERMISSIONS = static_cast<fs::perms>(0666);  // less the umask

bool holds_nul(const fs::path& path) {
  return path.native().find('\0') != std::string::npos;
}

// Hands back its own argument, so that it can stand inside an initializer or a call. The reference
// lives no longer than that argument.
const fs::path& checked(const fs::path& path) {
  if (holds_nul(path)) throw_os_error("path holds NUL", EINVAL);
  return path;
}

// Follows links, so a link to a file counts as a file and a dangling one as missing.
fs::file_status status_of(const fs::path& path) {
  std::error_code ignored;
  return holds_nul(path) ? fs::file_status(fs::file_type::not_found) : fs::status(path, ignored);
}

}  // namespace

// The parameter already owns the new descriptor. After the swap it holds the old one, which its
// destructor closes.
Descriptor& Descriptor::operator=(Descriptor other) noexcept {
  std::swap(fd_, other.fd_);
  return *this;
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) close(fd_);
}

// The path is checked while path_ is initialized, which comes before the open because path_ is
// declared first. O_CLOEXEC keeps the descriptor out of programs that this process starts.
File::File(const fs::path& path, int flags, fs::perms permissions)
    : path_(checked(path)),
      descriptor_(::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(permissions))) {
  if (!descriptor_) throw_os_error(path_);
}

File File::open(const fs::path& path) {
  File file(path, O_RDONLY, fs::perms::none);
  // The system opens a folder for reading without complaint and fails only at the first read, so
  // the refusal is made here.
  if (is_folder(path)) throw_os_error(path, EISDIR);
  return file;
}

File File::create(const fs::path& path) {
  return {path, O_WRONLY | O_CREAT | O_TRUNC, DEFAULT_PERMISSIONS};
}

File File::update(const fs::path& path) {
  return {path, O_WRONLY | O_CREAT, DEFAULT_PERMISSIONS};
}

int64_t File::size() const {
  struct stat facts {};
  if (fstat(descriptor(), &facts) != 0) throw_os_error(path_);
  return facts.st_size;
}

// One system call may give less than was asked for, so the loop goes on until the buffer is full
// or a count of 0 marks the end. TEMP_FAILURE_RETRY repeats a call that a signal interrupted.
size_t File::read(char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t count = TEMP_FAILURE_RETRY(::read(descriptor(), buffer + done, size - done));
    if (count < 0) throw_os_error(path_);
    if (count == 0) break;
    done += count;
  }
  return done;
}

size_t File::read_at(int64_t offset, char* buffer, size_t size) const {
  size_t done = 0;
  while (done < size) {
    // If the first call gives 4 of 10 bytes, the next asks for 6 at offset + 4. pread leaves the
    // file position alone.
    const ssize_t count = TEMP_FAILURE_RETRY(
        pread(descriptor(), buffer + done, size - done, offset + static_cast<int64_t>(done)));
    if (count < 0) throw_os_error(path_);
    if (count == 0) break;
    done += count;
  }
  return done;
}

void File::read_pieces(const std::function<void(std::string_view)>& take) {
  // One buffer serves all the pieces, so `take` must copy whatever it wants to keep.
  std::string piece(PIECE_SIZE, '\0');
  while (const size_t count = read(piece.data(), piece.size())) take({piece.data(), count});
}

// A call may accept only part of the bytes; the accepted part is cut off the front and the rest is
// tried again.
void File::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = TEMP_FAILURE_RETRY(::write(descriptor(), bytes.data(), bytes.size()));
    if (count < 0) throw_os_error(path_);
    bytes.remove_prefix(count);
  }
}

void File::write_at(int64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count =
        TEMP_FAILURE_RETRY(pwrite(descriptor(), bytes.data(), bytes.size(), offset));
    if (count < 0) throw_os_error(path_);
    bytes.remove_prefix(count);
    // The disk starts on each filled window at once, so that the final sync has little to wait for.
    if (offset % WRITE_BACK_WINDOW + count >= WRITE_BACK_WINDOW) {
      // With 4 MiB windows, 64 KiB written at 4,128,768 reaches 4,194,304 and starts the window at
      // 0. A call that crosses several windows starts only the one it began in. The result is
      // ignored because this is only a head start: sync() is what makes the content durable.
      sync_file_range(descriptor(), offset - offset % WRITE_BACK_WINDOW, WRITE_BACK_WINDOW,
                      SYNC_FILE_RANGE_WRITE);
    }
    offset += count;
  }
}

void File::truncate(int64_t size) {
  if (ftruncate(descriptor(), size) != 0) throw_os_error(path_);
}

void File::sync() {
  if (fsync(descriptor()) != 0) throw_os_error(path_);
}

// O_EXCL refuses a temporary name that is already taken. The constructor then throws, so the
// destructor does not run and the other file stays.
AtomicFile::AtomicFile(fs::path target, std::optional<fs::perms> permissions,
                       const fs::path& temporary)
    : target_(std::move(target)),
      file_(temporary.empty() ? temporary_beside(checked(target_)) : temporary,
            O_WRONLY | O_CREAT | O_EXCL, permissions.value_or(DEFAULT_PERMISSIONS)) {
  if (!permissions && is_file(target_)) {
    // The umask trims the mode given to open but not the one given to fchmod, so the replaced
    // file's rights carry over whole.
    fchmod(file_.descriptor(), static_cast<mode_t>(status_of(target_).permissions()));
  }
}

AtomicFile::~AtomicFile() {
  if (!committed_) remove_file(temporary_path());
}

void AtomicFile::commit() {
  // The content must reach the disk before the rename; otherwise a power cut could leave the
  // target's name on an incomplete file.
  file_.sync();
  if (rename(temporary_path().c_str(), target_.c_str()) != 0) throw_os_error(target_);
  // Set before the folder is synced: the temporary name is gone by now, even if that sync throws.
  committed_ = true;
  // The new name outlasts a power cut only once its folder is on disk as well.
  File(target_.parent_path().empty() ? "." : target_.parent_path(), O_RDONLY | O_DIRECTORY,
       fs::perms::none)
      .sync();
}

void write_atomically(const fs::path& path, std::string_view bytes,
                      std::optional<fs::perms> permissions) {
  // If the write or the sync throws, the destructor removes the temporary file and the old target
  // stays as it was.
  AtomicFile file(path, permissions);
  file.write(bytes);
  file.commit();
}

void append_to_file(const fs::path& path, std::string_view bytes,
                    std::optional<fs::perms> permissions) {
  make_folders(path.parent_path());
  File file(path, O_WRONLY | O_CREAT | O_APPEND, permissions.value_or(DEFAULT_PERMISSIONS));
  // Other writers wait, so that the cut below takes back this record alone. A file system
  // without locks still takes the append.
  TEMP_FAILURE_RETRY(flock(file.descriptor(), LOCK_EX));
  // Read under the lock, or another writer's record could fall behind this mark and be cut as
  // well. If 100 bytes of a record reach a file of 900 before the failure, it goes back from 1,000
  // to 900. Closing the descriptor releases the lock, also when an exception leaves the function.
  const int64_t size_before = file.size();
  try {
    file.write(bytes);
  } catch (const std::system_error&) {
    file.truncate(size_before);
    throw;
  }
}

std::string read_file(const fs::path& path) {
  std::string bytes;
  File::open(path).read_pieces([&](std::string_view piece) { bytes += piece; });
  return bytes;
}

std::optional<std::string> try_read_file(const fs::path& path) {
  try {
    // Only system errors become an empty result; others, such as running out of memory, pass
    // through.
    return read_file(path);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

std::optional<Json> read_json_file(const fs::path& path) {
  const std::optional<std::string> text = try_read_file(path);
  return text ? parse_json_file_text(*text) : std::nullopt;
}

std::optional<Json> parse_json_file_text(std::string_view text) {
  constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
  if (text.starts_with(BYTE_ORDER_MARK)) text.remove_prefix(BYTE_ORDER_MARK.size());
  return try_parse_json(text);
}

JsonObject read_json_object(const fs::path& path) {
  std::optional<Json> document = read_json_file(path);
  return document && document->is_object() ? std::move(document->as_object()) : JsonObject();
}

bool path_exists(const fs::path& path) {
  return fs::exists(status_of(path));
}

bool is_file(const fs::path& path) {
  return fs::is_regular_file(status_of(path));
}

bool is_folder(const fs::path& path) {
  return fs::is_directory(status_of(path));
}

// False for a missing path too, and for a folder, which unlink does not remove.
bool remove_file(const fs::path& path) {
  return !holds_nul(path) && unlink(path.c_str()) == 0;
}

std::vector<fs::path> list_folder(const fs::path& folder) {
  std::vector<fs::path> entries;
  if (holds_nul(folder)) return entries;
  std::error_code error;
  // An error ends the listing, and the entries found up to then are still returned.
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    entries.push_back(entry->path());
  }
  std::ranges::sort(entries);
  return entries;
}

void walk_files(const fs::path& folder, const std::function<void(const fs::path&)>& visit) {
  if (holds_nul(folder)) return;
  std::error_code error;
  std::error_code ignored;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    // This test follows links, so a link to a file is visited. Links to folders are passed over
    // below, which also keeps a circle of links from recursing forever.
    if (entry->is_regular_file(ignored)) {
      visit(entry->path());
    } else if (!entry->is_symlink(ignored) && entry->is_directory(ignored)) {
      walk_files(entry->path(), visit);
    }
  }
}

fs::path resolved(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  const fs::path real = holds_nul(path) ? absolute : fs::weakly_canonical(absolute, error);
  // Where links cannot be resolved, the path is only tidied as text.
  const fs::path normal = error ? absolute.lexically_normal() : real;
  // "/a/b/" ends in an empty component, which would spoil the comparison in is_within, so it
  // becomes "/a/b".
  return normal.has_filename() ? normal : normal.parent_path();
}

bool is_within(const fs::path& path, const fs::path& folder) {
  if (holds_nul(path) || holds_nul(folder)) return false;
  const fs::path inner = resolved(path);
  const fs::path outer = resolved(folder);
  // Compares whole components: "/data/app2" is not within "/data/app", although the text begins
  // the same. An empty folder would match every path, hence the first test.
  return !outer.empty() &&
         std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

FileFacts file_facts(const fs::path& path) {
  struct stat facts {};
  if (stat(checked(path).c_str(), &facts) != 0) throw_os_error(path);
  // Seconds since the epoch, with the nanoseconds as a fraction.
  return {.size = facts.st_size, .modified = facts.st_mtim.tv_sec + facts.st_mtim.tv_nsec / 1e9};
}

std::optional<FileFacts> try_file_facts(const fs::path& path) {
  try {
    return file_facts(path);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

void make_folders(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(checked(folder), error);
  if (error) throw_os_error(folder, error.value());
}

void make_owner_only(const fs::path& path) {
  struct stat facts {};
  // lstat looks at the link itself, so that it can be told apart and left alone.
  if (lstat(checked(path).c_str(), &facts) != 0) {
    if (errno == ENOENT) return;
    throw_os_error(path);
  }
  // A path without group or other rights needs no chmod, which would fail on another user's file.
  if (S_ISLNK(facts.st_mode) || (facts.st_mode & (S_IRWXG | S_IRWXO)) == 0) return;
  // 0755 becomes 0700 and 0644 becomes 0600.
  if (chmod(path.c_str(), facts.st_mode & S_IRWXU) != 0) throw_os_error(path);
}

void make_owner_only_folder(const fs::path& folder) {
  make_folders(fs::absolute(checked(folder)).parent_path());
  // The mode is given at creation, so the folder is at no moment open to others. One that exists
  // already is tightened by the next call.
  if (mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) throw_os_error(folder);
  make_owner_only(folder);
}

std::vector<fs::path> make_tree_owner_only(const fs::path& folder) {
  std::vector<fs::path> refused;
  // A refusal is noted instead of thrown, so that one entry does not stop the rest.
  const auto tighten = [&](const fs::path& path) {
    try {
      make_owner_only(path);
    } catch (const std::system_error&) {
      refused.push_back(path);
    }
  };
  if (holds_nul(folder)) return {folder};
  // The walk below enters the folder that a link in its place leads to, so that folder is this one.
  std::error_code error;
  if (fs::is_symlink(folder, error)) {
    const fs::path behind = fs::canonical(folder, error);
    if (error) return {folder};
    tighten(behind);
  } else {
    tighten(folder);
  }
  for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    tighten(entry->path());
  }
  return refused;
}

// O_EXCL fails on any existing name, even a dangling link. The descriptor is closed at once, and
// only the empty file remains.
bool create_owner_only(const fs::path& path) {
  if (holds_nul(path)) return false;
  return static_cast<bool>(
      Descriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR)));
}

// Both paths must lie on one file system, since rename does not cross between them.
void replace_file(const fs::path& finished, const fs::path& target) {
  File::open(finished).sync();
  if (rename(finished.c_str(), checked(target).c_str()) != 0) throw_os_error(target);
}

std::string base_name(std::string_view name) {
  // Setting bit 0x20 turns an upper-case ASCII letter into lower case, so one range covers both.
  const bool has_drive =
      name.size() >= 2 && name[1] == ':' && (name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z';
  if (has_drive) name.remove_prefix(2);
  // Without a separator, find_last_of gives npos, and adding 1 wraps it to 0: the whole name is
  // kept. A name that ends in a separator gives an empty string.
  return std::string(name.substr(name.find_last_of("/\\") + 1));
}

}  // namespace tesmar
