// What other hubs send: pushes over the LAN, and mails through the cloud. A step that names none of
// the routes is a mail's envelope.
#include <array>

#include "base/loose.h"
#include "require.h"
#include "support/web.h"
#include "trial.h"

namespace tesmar::fuzz {
namespace {

constexpr std::array PEER_ROUTES{"/api/group/push",      "/api/group/push/file",
                                 "/api/pool/meta/push",  "/api/group/pool/remove",
                                 "/api/pool/sync/meta",  "/api/pool/sync/manifest",
                                 "/api/pool/sync/detail"};
constexpr std::array POOL_READS{"/api/pool/list", "/api/pool/sync/manifest", "/api/pool/sync/meta"};
constexpr std::string_view FAILED_MAIL = "云端信件落库异常: ";
constexpr std::string_view REFUSED_MAIL = "云端信件落库失败";

// The cloud service: it takes every mail, and has one waiting.
class Postbox {
 public:
  JsonObject settings() const {
    return {
        {"enabled", true}, {"apiBase", server_.url()}, {"deviceId", "A"}, {"deviceSecret", "s"}};
  }

  void hold(const Json& envelope) {
    const std::lock_guard lock(mutex_);
    envelope_ = envelope;
  }

 private:
  Response answer(Request& request) {
    require(request.read_json(request.content_length).has_value(), "the hub sends JSON");
    const std::lock_guard lock(mutex_);
    return test::json_response(JsonObject{{"ok", true}, {"mail", JsonArray(1, envelope_)}});
  }

  std::mutex mutex_;  // guards envelope_
  Json envelope_;
  const test::FakeServer server_{[this](Request& request) { return answer(request); }};
};

// A mail has no answer: only the log tells how it went.
void receive_mail(Trial& trial, Postbox& postbox, const Json& envelope) {
  trial.take_log();
  const std::string earlier = trial.contents();
  postbox.hold(envelope);
  trial.hub().cloud_group.collect_mail();

  const std::string line(before(trial.take_log(), "\n"));
  const std::string_view message = after(line, "] ");
  const bool failed = message.starts_with(FAILED_MAIL);
  require(!failed || blames_the_input(after(message, FAILED_MAIL)), "only a bad value is thrown",
          line);
  // The products of a detail response are stored one by one.
  if (envelope["payload"]["kind"] == "pool_detail_response") return;
  if (failed || message.starts_with(REFUSED_MAIL)) {
    require(trial.contents() == earlier, "a failed mail stores nothing", line);
  }
}

void run(std::string_view input) {
  const JsonArray steps = steps_of(input);
  static Postbox postbox;
  Trial trial({{"cloud", postbox.settings()}, {"group", JsonObject{{"followRemove", true}}}});
  trial.hub().cloud_identity.set_identity({.invite = "K7QX", .role = "editor"});
  for (const Json& step : steps) {
    const auto route = std::ranges::find(PEER_ROUTES, text_or_empty(step["to"]));
    route == PEER_ROUTES.end() ? receive_mail(trial, postbox, step) : trial.post(*route, step);
  }
  trial.read("POST", one_of(POOL_READS, input));
  trial.check_integrity();
}

}  // namespace
}  // namespace tesmar::fuzz

extern "C" int LLVMFuzzerTestOneInput(const char* data, size_t size) {
  tesmar::fuzz::run({data, size});
  return 0;
}
