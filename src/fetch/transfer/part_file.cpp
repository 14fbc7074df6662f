#include "fetch/transfer/part_file.h"

#include <cerrno>

#include "base/error.h"
#include "base/loose.h"
#include "base/temporary.h"

namespace tesmar::fetch {
namespace {

constexpr int64_t SYNC_EVERY = 64 << 20;

JsonObject identity_of(const Rendition& rendition) {
  return {{"size", rendition.size},
          {"etag", rendition.version.etag},
          {"last_modified", rendition.version.last_modified}};
}

// None, unless they lie in order within the file.
std::vector<Segment> read_segments(const Json& list, int64_t size) {
  std::vector<Segment> segments;
  for (const Json& entry : list.items()) {
    const Segment segment{to_int(entry["next"]).value_or(-1), to_int(entry["end"]).value_or(-1)};
    const int64_t earliest = segments.empty() ? 0 : segments.back().end;
    if (segment.next < earliest || segment.next > segment.end) return {};
    segments.push_back(segment);
  }
  if (!segments.empty() && segments.back().end != size) return {};
  return segments;
}

}  // namespace

PartFile::PartFile(OwnFiles& own, fs::path path)
    : own_(own), path_(std::move(path)), file_(File::update(path_)) {}

PartFile::~PartFile() {
  if (kept_) return;
  remove_file(path_);
  own_.forget(path_);
}

std::vector<Segment> PartFile::resume(const Rendition& rendition) {
  JsonObject note;
  if (own_.owns(note_path())) {
    note = read_json_object(note_path());
    remove_file(note_path());  // from here on it would no longer be true
    own_.forget(note_path());
  }

  std::vector<Segment> segments;
  if (note["of"] == identity_of(rendition) && file_.size() == rendition.size) {
    segments = read_segments(note["segments"], rendition.size);
  }
  if (segments.empty()) file_.truncate(0);
  return segments;
}

void PartFile::write_at(int64_t offset, std::string_view bytes) {
  file_.write_at(offset, bytes);
  unsynced_ += std::ssize(bytes);
  if (unsynced_ < SYNC_EVERY || syncing_.exchange(true)) return;
  unsynced_ = 0;
  try {
    sync();
  } catch (...) {
    syncing_ = false;
    throw;
  }
  syncing_ = false;
}

void PartFile::sync() {
  try {
    file_.sync();
  } catch (...) {
    sync_failed_ = true;
    throw;
  }
}

// replace_file syncs too, and is told of any failure that no earlier sync has been told of.
void PartFile::finish(const fs::path& target) {
  if (sync_failed_) throw_os_error(path_, EIO);
  if (!own_.claim(target)) throw_os_error(target, EEXIST);
  replace_file(path_, target);
}

std::string PartFile::head() const {
  std::string bytes(MP4_HEAD_BYTES, '\0');
  bytes.resize(File::open(path_).read(bytes.data(), bytes.size()));
  return bytes;
}

void PartFile::keep(const Rendition& rendition, std::span<const Segment> segments) {
  const fs::path temporary = temporary_beside(note_path());
  if (rendition.version.empty() || sync_failed_ || !own_.claim(note_path()) ||
      !own_.claim(temporary)) {
    return;
  }
  JsonArray list;
  for (const Segment& segment : segments) {
    list.emplace_back(JsonObject{{"next", segment.next}, {"end", segment.end}});
  }
  file_.truncate(rendition.size);
  sync();
  const JsonObject note{{"of", identity_of(rendition)}, {"segments", std::move(list)}};
  AtomicFile file(note_path(), std::nullopt, temporary);
  file.write(dump_json(note));
  file.commit();
  own_.forget(temporary);
  kept_ = true;
}

}  // namespace tesmar::fetch
