#include "fetch/transfer/download.h"

#include <algorithm>

#include <fmt/format.h>

#include "fetch/fail.h"
#include "fetch/transfer/file_name.h"
#include "platform/tasks.h"

namespace tesmar::fetch {
namespace {

// None when the file is better fetched as one stream.
std::vector<Segment> divide(const Settings& settings, const Rendition& rendition) {
  const int64_t count = std::min(rendition.size / settings.min_part_bytes, settings.max_parts);
  if (!rendition.has_ranges || count < 2) return {};
  const int64_t length = rendition.size / count;
  std::vector<Segment> segments;
  for (int64_t i = 0; i < count; ++i) segments.push_back({i * length, (i + 1) * length});
  segments.back().end = rendition.size;
  return segments;
}

void require_all_done(PartFile& part, const Rendition& rendition,
                      const std::vector<Segment>& segments) {
  const int64_t done = std::ranges::count_if(segments, &Segment::done);
  const int64_t total = std::ssize(segments);
  if (done == total) return;
  if (done > 0 || this_task::stop_requested()) part.keep(rendition, segments);
  if (this_task::stop_requested()) throw stopped();
  throw Fail(fmt::format("分片下载未完成（{}/{} 段），重试可续传。", total - done, total),
             "PART_FAILED");
}

// Not named like the result, whose number changes from batch to batch. A browser may give the
// first name to a download of the same video, which is the user's.
fs::path part_name(OwnFiles& own, const fs::path& folder, const std::string& work_id) {
  fs::path part = folder / (work_id + ".mp4.part");
  for (int taken = 1; !own.claim(part); ++taken) {
    part = folder / fmt::format("{}_{}.mp4.part", work_id, taken);
  }
  return part;
}

}  // namespace

fs::path download(const MediaHosts& hosts, OwnFiles& own, const Plan& plan, const fs::path& folder,
                  const Clock& clock, const OnProgress& on_progress) {
  make_folders(folder);
  PartFile part(own, part_name(own, folder, plan.work_id));
  std::vector<Segment> segments = part.resume(plan.rendition);
  if (segments.empty()) segments = divide(hosts.settings, plan.rendition);

  Receiver receiver(hosts, plan.rendition, part, on_progress);
  if (!segments.empty() && receiver.receive_segments(segments)) {
    require_all_done(part, plan.rendition, segments);
  } else {
    receiver.receive_stream();
  }
  if (!is_mp4(part.head())) throw Fail("MP4 头校验失败。", "BAD_MP4");

  const std::string stem = output_stem(plan.seq, plan.title, plan.work_id, plan.is_original);
  const fs::path output = unused_output(folder, stem, clock);
  part.finish(working_name(output));
  on_progress(plan.rendition.size);
  return working_name(output);
}

}  // namespace tesmar::fetch
