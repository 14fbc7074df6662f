#include "fetch/media/mp4_index.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace tesmar::fetch {
namespace {

constexpr uint64_t FAR = std::numeric_limits<uint64_t>::max();
// Hours of video index in a few dozen MiB; a larger one is read into memory by no one.
constexpr uint64_t MAX_INDEX_BYTES = 256ULL << 20;

// The index cannot be followed, so nothing that it lists can be placed.
struct Unsound {};

uint64_t add_capped(uint64_t a, uint64_t b) {
  return b > FAR - a ? FAR : a + b;
}

// Reads big-endian numbers from the front of some bytes.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

  uint64_t take(size_t width) {
    if (bytes_.size() < width) throw Unsound();
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value = value << 8 | static_cast<unsigned char>(bytes_[i]);
    bytes_.remove_prefix(width);
    return value;
  }
  // A count of entries of `width` bytes that must follow it.
  uint64_t count(size_t width) {
    const uint64_t count = take(4);
    if (count > bytes_.size() / width) throw Unsound();
    return count;
  }

 private:
  std::string_view bytes_;
};

struct Head {
  std::string_view type;
  uint64_t header = 8;
  uint64_t length = 0;
};

// The head of the box that `bytes` begin with, in a container that has `room` bytes left for it.
Head head_of(std::string_view bytes, uint64_t room) {
  Cursor cursor(bytes);
  Head head{.length = cursor.take(4)};
  head.type = bytes.substr(4, 4);
  cursor.take(4);
  if (head.length == 1) {
    head.length = cursor.take(8);
    head.header = 16;
  } else if (head.length == 0) {  // it runs to the end of its container
    head.length = room;
  }
  if (head.length < head.header || head.length > room) throw Unsound();
  return head;
}

struct Box {
  std::string_view type;
  std::string_view body;
};

// The boxes in `bytes`, one after the other. A tail too short for a head holds none.
std::vector<Box> boxes_in(std::string_view bytes) {
  std::vector<Box> boxes;
  while (bytes.size() >= 8) {
    const Head head = head_of(bytes, bytes.size());
    boxes.push_back({head.type, bytes.substr(head.header, head.length - head.header)});
    bytes.remove_prefix(head.length);
  }
  return boxes;
}

std::optional<std::string_view> child(std::string_view bytes, std::string_view type) {
  for (const Box& box : boxes_in(bytes)) {
    if (box.type == type) return box.body;
  }
  return std::nullopt;
}

// A full box's body past its version and flags.
Cursor entries(std::string_view body) {
  Cursor cursor(body);
  cursor.take(4);
  return cursor;
}

// The sizes of a track's samples.
struct SampleSizes {
  uint64_t count = 0;
  uint64_t uniform = 0;  // 0 when each has its own
  std::vector<uint64_t> each;

  uint64_t of(uint64_t first, uint64_t samples) const {
    if (uniform != 0) return samples > FAR / uniform ? FAR : uniform * samples;
    uint64_t total = 0;
    for (uint64_t i = first; i < first + samples; ++i) total = add_capped(total, each[i]);
    return total;
  }
};

SampleSizes sample_sizes(std::string_view table) {
  SampleSizes sizes;
  const auto box = child(table, "stsz");
  if (!box) return sizes;
  Cursor cursor = entries(*box);
  sizes.uniform = cursor.take(4);
  if (sizes.uniform != 0) {
    sizes.count = cursor.take(4);
  } else {
    sizes.count = cursor.count(4);
    for (uint64_t i = 0; i < sizes.count; ++i) sizes.each.push_back(cursor.take(4));
  }
  return sizes;
}

// One past the last sample of a track's sample table.
uint64_t track_end(std::string_view table) {
  const SampleSizes sizes = sample_sizes(table);
  const uint64_t samples = sizes.count;
  if (samples == 0) return 0;

  const auto runs = child(table, "stsc");
  const auto narrow = child(table, "stco");
  const auto wide = child(table, "co64");
  if (!runs || !(narrow || wide)) throw Unsound();
  Cursor chunk_offsets = entries(narrow ? *narrow : *wide);
  const size_t offset_width = narrow ? 4 : 8;
  const uint64_t chunks = chunk_offsets.count(offset_width);
  Cursor run_table = entries(*runs);
  const uint64_t run_count = run_table.count(12);

  uint64_t end = 0;
  uint64_t sample = 0;
  uint64_t chunk = 1;  // the next one to place, counted from 1
  uint64_t first = run_count > 0 ? run_table.take(4) : chunks + 1;
  for (uint64_t run = 0; run < run_count && sample < samples; ++run) {
    const uint64_t per_chunk = run_table.take(4);
    run_table.take(4);
    const uint64_t next = run + 1 < run_count ? run_table.take(4) : chunks + 1;
    if (first < chunk || next < first) throw Unsound();
    for (; chunk < first; ++chunk) chunk_offsets.take(offset_width);  // they hold no sample
    for (; chunk < std::min(next, chunks + 1) && sample < samples; ++chunk) {
      const uint64_t count = std::min(per_chunk, samples - sample);
      const uint64_t offset = chunk_offsets.take(offset_width);
      if (count > 0) end = std::max(end, add_capped(offset, sizes.of(sample, count)));
      sample += count;
    }
    first = next;
  }
  if (sample < samples) throw Unsound();  // samples that no chunk holds
  return end;
}

uint64_t index_end(std::string_view index) {
  uint64_t end = 0;
  for (const Box& track : boxes_in(index)) {
    if (track.type != "trak") continue;
    const auto media = child(track.body, "mdia");
    const auto information = media ? child(*media, "minf") : std::nullopt;
    const auto table = information ? child(*information, "stbl") : std::nullopt;
    if (table) end = std::max(end, track_end(*table));
  }
  return end;
}

}  // namespace

std::optional<uint64_t> listed_media_end(const fs::path& file) {
  const File in = File::open(file);
  const uint64_t size = static_cast<uint64_t>(in.size());
  char bytes[16];
  std::optional<uint64_t> end;  // once the index is read
  // An index that lists nothing leaves its samples to the fragments, of which there must be one.
  bool awaits_fragment = false;
  const auto listed = [&] { return awaits_fragment ? std::nullopt : end; };
  try {
    for (uint64_t at = 0; size - at >= 8;) {
      const size_t got = in.read_at(static_cast<int64_t>(at), bytes, sizeof bytes);
      const std::string_view type(bytes + 4, 4);
      Head head;
      try {
        head = head_of(std::string_view(bytes, got), size - at);
      } catch (const Unsound&) {
        // After the index, only a fragment's own boxes hold media: other bytes make no box.
        if (end && type != "moof" && type != "mdat") return listed();
        throw;
      }
      if (head.type == "moof") awaits_fragment = false;
      if (head.type == "moov") {
        if (head.length - head.header > MAX_INDEX_BYTES) return std::nullopt;
        std::string index(head.length - head.header, '\0');
        in.read_at(static_cast<int64_t>(at + head.header), index.data(), index.size());
        end = index_end(index);
        // Fragments list their samples in boxes of their own after the index.
        if (!child(index, "mvex")) return end;
        awaits_fragment = *end == 0;
      }
      at += head.length;
    }
  } catch (const Unsound&) {
    return std::nullopt;
  }
  return listed();
}

}  // namespace tesmar::fetch
