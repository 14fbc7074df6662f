#pragma once

#include <functional>
#include <mutex>

#include "fetch/transfer/part_file.h"

namespace tesmar::fetch {

// Told how many bytes are there, a few times a second and by one thread at a time.
using OnProgress = std::function<void(int64_t got)>;

// Brings the bytes of one rendition into a part file. A broken connection is resumed where it
// stopped, a few times; bytes of two versions of the file are never mixed.
class Receiver {
 public:
  Receiver(const MediaHosts& hosts, const Rendition& rendition, PartFile& part,
           OnProgress on_progress);

  // Each segment over a connection of its own; those that fail stay unfinished. False when the
  // file cannot be had in pieces: the server ignores ranges, or has another version by now.
  bool receive_segments(std::span<Segment> segments);

  // The whole file over one connection, starting over whenever it cannot be continued. Throws
  // Fail unless all of it has arrived.
  void receive_stream();

 private:
  // Sees the head of a reply before any of its body is written; false drops the reply.
  using Admit = std::function<bool(const HttpReply&)>;
  enum class Attempt { answered, network_failure };

  // Tries until the segment is done, the retries are used up or the task is stopped, and says how
  // the last attempt went.
  Attempt persist(Segment& segment, const Admit& admit);
  void request(Segment& segment, const Admit& admit);
  void count(int64_t bytes);

  const MediaHosts& hosts_;
  const Rendition& rendition_;
  PartFile& part_;
  const OnProgress on_progress_;

  std::mutex mutex_;  // guards the two below while segments are being received
  int64_t got_ = 0;
  Stopwatch since_report_;
};

}  // namespace tesmar::fetch
