#pragma once

#include <list>
#include <string>

#include "support/test_hub.h"

namespace tesmar::test {

// A hub with an address of its own, from which it also calls the others.
struct LanHub : TestHub {
  using TestHub::TestHub;

  const std::string& ip() const { return hub.host; }
  // The answer to a POST by the hub's own user.
  Json post(std::string_view path, const JsonObject& body = {}) const;
  // Returns the member id.
  std::string join(const LanHub& leader, const std::string& name,
                   const std::string& role = "editor") const;
  // Puts a product into the pool unnoticed, as if it had been there for days.
  void given_pooled(const std::string& product_id);
  // Gives it a finished video, and returns the file.
  fs::path given_file(const std::string& product_id, const std::string& video_id,
                      const std::string& name, std::string_view content);
  // The ids in the pool, sorted.
  std::vector<std::string> pool();
  // The group log's entries of one kind, newest first, without `ts` and `kind`.
  Json logged(std::string_view kind) const;
};

// A LAN inside 127/8: real hubs and fakes that share one port.
class TestLan {
 public:
  TestLan();

  // `switches` is the configuration's `group` section.
  LanHub& add_hub(const JsonObject& switches = {}, int app_port = hub::APP_PORT);
  // A peer that answers as the test likes. Returns its address.
  std::string add_fake(std::function<Response(Request&)> handler);
  // An address that nobody has yet.
  std::string new_address();

 private:
  int addresses_ = 0;
  const Listener reservation_;  // of the port
  std::list<HttpServer> fakes_;
  std::list<LanHub> hubs_;
};

}  // namespace tesmar::test
