#include "fetch/api.h"

#include <algorithm>

#include "base/error.h"
#include "base/loose.h"
#include "fetch/page.h"

namespace tesmar::fetch {
namespace {

constexpr int64_t MAX_BODY = 8 << 20;
constexpr const char* JSON_TYPE = "application/json; charset=utf-8";
constexpr Seconds QUIT_DELAY{0.8};

Response respond(int status, const char* type, std::string body) {
  Headers headers{{"Content-Type", type}, {"Content-Length", std::to_string(body.size())}};
  return {status, std::move(headers), std::move(body)};
}

Response json_reply(const JsonObject& reply, int status = 200) {
  return respond(status, JSON_TYPE, dump_json(reply));
}

Response not_found() {
  return json_reply(refusal("not found"), 404);
}

}  // namespace

Response local_only() {
  return json_reply(refusal("仅限本机调用"), 403);
}

Response Api::answer(Request& request) const {
  try {
    if (request.method == "GET") return get(request.path());
    if (request.method != "POST") return json_reply(refusal("unsupported method"), 501);
    return post(request.path(), Json(request.read_json(MAX_BODY)).members());
  } catch (const std::exception& error) {
    log("⚠ 处理 {} 失败：{}", request.path(), describe(error));
    return json_reply(refusal(describe(error)), 500);
  }
}

Response Api::get(std::string_view path) const {
  if (path == "/" || path.starts_with("/index")) {
    return respond(200, "text/html; charset=utf-8", page_html());
  }
  return path == "/api/state" ? respond(200, JSON_TYPE, state_json()) : not_found();
}

Response Api::post(std::string_view path, const JsonObject& body) const {
  using Handler = JsonObject (Api::*)(const JsonObject&) const;
  constexpr std::pair<std::string_view, Handler> ROUTES[] = {
      {"/api/start", &Api::start},         {"/api/stop", &Api::stop},
      {"/api/set_adapt", &Api::set_adapt}, {"/api/login", &Api::login},
      {"/api/shutdown", &Api::shutdown},
  };
  for (const auto& [route, handler] : ROUTES) {
    if (route == path) return json_reply((this->*handler)(body));
  }
  return not_found();
}

std::string Api::state_json() const {
  TaskBoard::Snapshot work = board.snapshot();
  const Stats stats = state.stats();
  const std::string head = dump_json(
      JsonObject{{"running", work.running}, {"slots", state.slots()}, {"batch", work.batch}});
  const std::string tail =
      dump_json(JsonObject{{"logs", log.entries()},
                           {"health", health(channel, stats, *feed.settings())},
                           {"stats", stats.json()},
                           {"adaptEnabled", state.adapt_enabled()}});
  // One object, with the tasks' ready text between the two halves.
  return head.substr(0, head.size() - 1) + R"(, "tasks": )" + std::move(work.tasks_json) + ", " +
         tail.substr(1);
}

JsonObject Api::start(const JsonObject& body) const {
  return starter.start(body);
}

JsonObject Api::stop(const JsonObject&) const {
  if (!board.request_stop()) return refusal("当前没有在跑的批次");
  log("⏹ 收到终止请求："
      "当前条目走到最近安全点后停止，剩余条目不再处理");
  return {{"ok", true}};
}

JsonObject Api::set_adapt(const JsonObject& body) const {
  const bool enabled = !body.contains("enabled") || truthy(body["enabled"]);
  state.set_adapt_enabled(enabled);
  log("自动适配 9:16：{}", enabled ? "开" : "关");
  return {{"ok", true}};
}

JsonObject Api::login(const JsonObject& body) const {
  const std::string slot = member_text(body, "slot", SLOTS.front());
  if (std::ranges::count(SLOTS, slot) == 0) return refusal("未知槽位");
  const auto log_failure = [this, slot](const std::exception& error) {
    log("⚠ 槽位 {} 登录失败：{}", slot, error.what());
  };
  try {
    host.start();  // the window is the host's
  } catch (const std::exception& error) {
    log_failure(error);
    return refusal(error.what());
  }
  tasks.once([this, slot] { await_login(slot); }, log_failure);
  return {{"ok", true}, {"message", "登录窗口已打开"}};
}

void Api::await_login(const std::string& slot) const {
  const bool logged_in = host.login(slot);
  state.set_logged_in(slot, logged_in);
  log("槽位 {} {}", slot, logged_in ? "登录成功" : "未登录");
}

JsonObject Api::shutdown(const JsonObject&) const {
  tasks.after(QUIT_DELAY, quit);
  return {{"ok", true}, {"message", "正在退出"}};
}

}  // namespace tesmar::fetch
