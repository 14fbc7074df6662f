#include "fetch/transfer/receiver.h"

#include <fmt/format.h>

#include "fetch/constants.h"
#include "fetch/fail.h"
#include "platform/tasks.h"

namespace tesmar::fetch {
namespace {

constexpr Seconds RETRY_PAUSE{0.2};  // times the number of the retry
constexpr Seconds REPORT_INTERVAL{0.2};
constexpr const char* RANGE_IGNORED = "RANGE_IGNORED";

Fail size_mismatch() {
  return Fail("服务器声明大小与解析不一致。", "SIZE_MISMATCH");
}

// Whether the reply holds just the bytes asked for, of the same version. A server that sends the
// rest of the file for each range is better asked once.
bool continues(const HttpReply& reply, const Segment& segment, const Validators& version) {
  const std::string range = header_value(reply.headers, "Content-Range");
  return reply.status == 206 &&
         range.starts_with(fmt::format("bytes {}-{}/", segment.next, segment.end - 1)) &&
         !version.contradict(Validators::of(reply));
}

// Runs the work for all segments at once. The first exception stops the rest and is thrown here.
void in_parallel(std::span<Segment> segments, const std::function<void(Segment&)>& work) {
  std::once_flag first;
  std::exception_ptr failure;
  Subtasks workers;
  for (Segment& segment : segments) {
    workers.once([&] { work(segment); },
                 [&](const std::exception&) {
                   std::call_once(first, [&] { failure = std::current_exception(); });
                   workers.request_stop();
                 });
  }
  workers.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

Receiver::Receiver(const MediaHosts& hosts, const Rendition& rendition, PartFile& part,
                   OnProgress on_progress)
    : hosts_(hosts), rendition_(rendition), part_(part), on_progress_(std::move(on_progress)) {}

bool Receiver::receive_segments(std::span<Segment> segments) {
  got_ = rendition_.size;
  for (const Segment& segment : segments) got_ -= segment.missing();
  try {
    in_parallel(segments, [this](Segment& segment) {
      persist(segment, [&](const HttpReply& reply) {
        if (continues(reply, segment, rendition_.version)) return true;
        throw Fail("分片请求未返回 206。", RANGE_IGNORED);
      });
    });
    return true;
  } catch (const Fail& failure) {
    if (failure.code() != RANGE_IGNORED) throw;
    return false;
  }
}

void Receiver::receive_stream() {
  got_ = 0;
  Segment whole{0, rendition_.size};
  Validators version = rendition_.version;
  const Attempt last = persist(whole, [&](const HttpReply& reply) {
    if (continues(reply, whole, version)) return true;
    whole.next = got_ = 0;
    version = Validators::of(reply);
    return reply.status == 200;
  });

  if (whole.done()) return;
  if (this_task::stop_requested()) throw stopped();
  if (last == Attempt::network_failure) throw Fail("网络中断超过重试上限。", "NETWORK");
  throw Fail(fmt::format("下载不完整（{}/{} 字节）。", whole.next, whole.end), "INCOMPLETE");
}

Receiver::Attempt Receiver::persist(Segment& segment, const Admit& admit) {
  Attempt last = Attempt::answered;
  for (int retry = 0; retry <= PART_RETRIES && !segment.done(); ++retry) {
    if (!this_task::sleep(RETRY_PAUSE * retry)) break;
    last = Attempt::answered;
    try {
      request(segment, admit);
    } catch (const Fail&) {
      throw;
    } catch (const Error& error) {
      if (error.kind() != "IncompleteRead") last = Attempt::network_failure;
    }
  }
  return last;
}

void Receiver::request(Segment& segment, const Admit& admit) {
  HttpCall call{.url = rendition_.url,
                .headers = hosts_.download_headers(),
                .timeout = hosts_.settings.timeout_dl};
  if (segment.missing() < rendition_.size) {
    call.headers.emplace_back("Range", fmt::format("bytes={}-{}", segment.next, segment.end - 1));
  }
  call.on_head = [&](const HttpReply& reply) {
    if (reply.status != 200 && reply.status != 206) {
      throw Error("HTTPError", fmt::format("status {}", reply.status));
    }
    if (total_size(reply).value_or(rendition_.size) != rendition_.size) throw size_mismatch();
    return admit(reply);
  };
  call.on_data = [&](std::string_view piece) {
    if (std::ssize(piece) > segment.missing()) throw size_mismatch();
    part_.write_at(segment.next, piece);
    segment.next += std::ssize(piece);
    count(std::ssize(piece));
    return true;
  };
  hosts_.get(std::move(call));
}

void Receiver::count(int64_t bytes) {
  const std::lock_guard lock(mutex_);
  got_ += bytes;
  if (since_report_.elapsed() < REPORT_INTERVAL) return;
  since_report_.reset();
  on_progress_(got_);
}

}  // namespace tesmar::fetch
