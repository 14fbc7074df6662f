#include "support/test_cloud.h"

#include "base/digest.h"
#include "base/text.h"

namespace tesmar::test {
namespace {

constexpr size_t MAX_PAYLOAD = 60 * 1024;
constexpr int MAX_ROUNDS = 100;

JsonObject refusal(const char* err) {
  return {{"ok", false}, {"err", err}, {"msg", fmt::format("refused: {}", err)}};
}

// As the service checks it, so that every request of the hubs is shown to be signed.
bool is_signed(const Request& request, const std::string& body) {
  const auto header = [&](const char* name) { return header_value(request.headers, name); };
  const std::string message =
      join({request.method, request.target, header("X-Tesmar-Device"), header("X-Tesmar-Time"),
            header("X-Tesmar-Nonce"), sha256_hex(body)},
           "\n");
  return !header("X-Tesmar-Device").empty() &&
         header("X-Tesmar-Signature") == hmac_sha256_hex(TestCloud::SECRET, message);
}

}  // namespace

JsonObject TestCloud::settings_for(const std::string& device) const {
  return {{"enabled", true},
          {"apiBase", server_.url()},
          {"deviceId", device},
          {"deviceSecret", SECRET}};
}

LanHub& TestCloud::add_hub(const std::string& device, const JsonObject& switches) {
  return hubs_.emplace_back(
      TestHub::Setup{.config = JsonObject{{"group", switches}, {"cloud", settings_for(device)}}});
}

LanHub& TestCloud::add_member(const std::string& device, const std::string& role,
                              const JsonObject& switches) {
  LanHub& hub = add_hub(device, switches);
  const Json reply =
      hub.post(hubs_.size() == 1 ? "/api/group/cloud/create" : "/api/group/cloud/join",
               {{"invite", INVITE}, {"name", device}, {"role", role}});
  EXPECT_EQ(reply["ok"], true) << reply;
  hub.hub.tasks.join();
  const std::lock_guard lock(mutex_);
  members_[device].name = device;  // a leader goes by the host name
  return hub;
}

void TestCloud::settle() {
  for (int round = 0; round < MAX_ROUNDS; ++round) {
    bool quiet = true;
    for (LanHub& member : hubs_) {
      if (!has_mail(member.hub.cloud.load_cloud_config().device_id)) continue;
      member.hub.cloud_group.collect_mail();
      quiet = false;
    }
    if (quiet) return;
  }
  ADD_FAILURE() << "the mails never end";
}

void TestCloud::override_answer(const std::string& path, const Json& body, int status, int skip) {
  const std::lock_guard lock(mutex_);
  overrides_[path] = {body, status, skip};
}

void TestCloud::recover() {
  const std::lock_guard lock(mutex_);
  overrides_.clear();
}

void TestCloud::deliver(const std::string& to, const Json& envelope) {
  const std::lock_guard lock(mutex_);
  mail_[to].push_back(envelope);
}

JsonArray TestCloud::take_mail(const std::string& to) {
  const std::lock_guard lock(mutex_);
  JsonArray payloads;
  for (const Json& envelope : std::exchange(mail_[to], {})) payloads.push_back(envelope["payload"]);
  return payloads;
}

bool TestCloud::has_mail(const std::string& device) const {
  const std::lock_guard lock(mutex_);
  return mail_.contains(device) && !mail_.at(device).empty();
}

JsonArray TestCloud::requests(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  return requests_.contains(path) ? requests_.at(path) : JsonArray();
}

std::string TestCloud::traffic() const {
  const std::lock_guard lock(mutex_);
  return traffic_;
}

Response TestCloud::answer(Request& request) {
  std::string text;
  request.read_body([&](std::string_view piece) { text += piece; });
  const Json body = try_parse_json(text).value_or(Json());
  const std::lock_guard lock(mutex_);
  requests_[request.target].push_back(body);
  traffic_ += request.target + testing::PrintToString(request.headers) + dump_json(body);
  if (!is_signed(request, text)) return json_response(refusal("bad_signature"), 401);

  const auto found = overrides_.find(request.target);
  if (found != overrides_.end() && found->second.skip-- <= 0) {
    const Override& given = found->second;
    return given.body.is_null() ? text_response("Bad Gateway", 502)
                                : json_response(given.body, given.status);
  }
  return json_response(
      serve(request.target, header_value(request.headers, "X-Tesmar-Device"), body));
}

JsonObject TestCloud::serve(const std::string& path, const std::string& device, const Json& body) {
  if (path == "/fp/report") return {{"ok", true}, {"stored", body["entries"].items().size()}};
  if (path == "/lidobs/report") return {{"ok", true}};
  if (path == "/group/create") {
    group_name_ = body["name"].as_text();
    leader_ = device;
    members_ = {{device, {body["self_name"].as_text(), "leader"}}};
    return {{"ok", true}, {"invite", INVITE}};
  }
  if (leader_.empty() || body["invite"] != INVITE) return refusal("no_group");
  if (path == "/group/join") {
    members_[device] = {body["name"].as_text(), body["role"].as_text()};
    return {{"ok", true}, {"role", body["role"]}};
  }
  return members_.contains(device) ? serve_member(path, device, body) : refusal("not_member");
}

JsonObject TestCloud::serve_member(const std::string& path, const std::string& device,
                                   const Json& body) {
  if (path == "/group/mail/send") return send_mail(device, body);
  if (path == "/group/mail/poll") return {{"ok", true}, {"mail", std::exchange(mail_[device], {})}};
  if (path == "/group/leave") {
    members_.erase(device);
    if (device == leader_) leader_.clear();
    return {{"ok", true}, {"disbanded", leader_.empty()}};
  }
  if (path == "/group/kick") {
    if (device != leader_) return refusal("not_leader");
    members_.erase(body["fp"].as_text());
    return {{"ok", true}};
  }
  if (path != "/group/members") return refusal("no_route");
  JsonArray list;
  for (const auto& [id, member] : members_) {
    list.emplace_back(
        JsonObject{{"fp", id}, {"name", member.name}, {"role", member.role}, {"online", true}});
  }
  return {{"ok", true},
          {"members", list},
          {"name", group_name_},
          {"leader_fp", leader_},
          {"role", members_[device].role}};
}

JsonObject TestCloud::send_mail(const std::string& device, const Json& body) {
  if (dump_json(body["payload"], {.compact = true}).size() > MAX_PAYLOAD) return refusal("too_big");
  const JsonObject envelope{
      {"from_fp", device}, {"from_name", members_[device].name}, {"payload", body["payload"]}};
  for (const auto& [id, member] : members_) {
    if (body["to_fp"] == id || (body["to_fp"] == "" && id != device)) {
      mail_[id].emplace_back(envelope);
    }
  }
  return {{"ok", true}};
}

}  // namespace tesmar::test
