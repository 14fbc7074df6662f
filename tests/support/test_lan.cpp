#include "support/test_lan.h"

#include <unistd.h>

namespace tesmar::test {

Json LanHub::post(std::string_view path, const JsonObject& body) const {
  return client.post(path, body).json();
}

std::string LanHub::join(const LanHub& leader, const std::string& name,
                         const std::string& role) const {
  return post("/api/group/join",
              {{"leaderIp", leader.ip()}, {"name", name}, {"role", role}})["memberId"]
      .as_text();
}

void LanHub::given_pooled(const std::string& product_id) {
  run_sql(hub.db, fmt::format(R"(
      INSERT INTO products(product_id, title, status, batch_date, created_at, updated_at)
      VALUES ('{}', '箱', 'pooled', '2025-03-10', '', '2025-03-01 00:00:00'))",
                              product_id));
}

fs::path LanHub::given_file(const std::string& product_id, const std::string& video_id,
                            const std::string& name, std::string_view content) {
  fs::path file = root.write(fs::path("downloads") / name, content);
  run_sql(hub.db, fmt::format(R"(
      INSERT INTO pool_videos(video_id, product_id, added_at, kavri_status, verdict, file_path)
      VALUES ('{}', '{}', '', '完成', '合格 &', '{}'))",
                              video_id, product_id, file.native()));
  return file;
}

std::vector<std::string> LanHub::pool() {
  return store::Session(hub.db).column<std::string>(
      "SELECT product_id FROM products WHERE status='pooled' ORDER BY 1");
}

Json LanHub::logged(std::string_view kind) const {
  JsonArray entries;
  for (Json& entry : hub.groups.log_list(siblings::GroupStore::LOG_SIZE)) {
    entry.as_object().take("ts");
    if (entry.as_object().take("kind") == Json(kind)) entries.push_back(entry);
  }
  return entries;
}

TestLan::TestLan() : reservation_({new_address(), 0}) {}

std::string TestLan::new_address() {
  // A subnet for each process, so that tests running side by side never meet.
  const int pid = getpid();
  return fmt::format("127.{}.{}.{}", 1 + pid / 256 % 250, pid % 256, ++addresses_);
}

LanHub& TestLan::add_hub(const JsonObject& switches, int app_port) {
  return hubs_.emplace_back(TestHub::Setup{.config = JsonObject{{"group", switches}},
                                           .options = [&](hub::HubOptions& options) {
                                             options.app_port = app_port;
                                             options.host = new_address();
                                             options.port = options.peer_port = reservation_.port();
                                           }});
}

std::string TestLan::add_fake(std::function<Response(Request&)> handler) {
  const std::string address = new_address();
  fakes_.emplace_back(HttpServer::Options{
      .where = {address, reservation_.port()}, .name = "fake", .handler = std::move(handler)});
  return address;
}

}  // namespace tesmar::test
