#pragma once

#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "support/test_lan.h"

namespace tesmar::test {

// The cloud service, in memory, and real hubs that share nothing but it. It holds one group at a
// time, hands out each mail once, and refuses a payload over 60 KB.
class TestCloud {
 public:
  static constexpr const char* INVITE = "K7QX-9ZPW";
  static constexpr const char* SECRET = "s3cret-of-the-device";

  // The configuration's `cloud` section for that device id.
  JsonObject settings_for(const std::string& device) const;
  // `device` is its device id, `switches` the configuration's `group` section.
  LanHub& add_hub(const std::string& device, const JsonObject& switches = {});
  // The first creates the group and the others join it, under their device id as their name. The
  // pull that follows a join has been mailed when it returns.
  LanHub& add_member(const std::string& device, const std::string& role = "editor",
                     const JsonObject& switches = {});
  // Lets the hubs collect their mail until none is left for them.
  void settle();

  // From now on `path` gets this answer, after `skip` more ordinary ones. Null is no JSON at all.
  void override_answer(const std::string& path, const Json& body, int status = 200, int skip = 0);
  void recover();

  // Puts a mail, or anything else, straight into a mailbox.
  void deliver(const std::string& to, const Json& envelope);
  // Empties a mailbox, and returns the payloads.
  JsonArray take_mail(const std::string& to);
  // The bodies of the requests to `path` so far.
  JsonArray requests(const std::string& path) const;
  // The headers and bodies of all requests.
  std::string traffic() const;

 private:
  struct Override {
    Json body;
    int status = 0;
    int skip = 0;
  };
  struct Member {
    std::string name;
    std::string role;
  };

  Response answer(Request& request);
  JsonObject serve(const std::string& path, const std::string& device, const Json& body);
  JsonObject serve_member(const std::string& path, const std::string& device, const Json& body);
  JsonObject send_mail(const std::string& device, const Json& body);
  bool has_mail(const std::string& device) const;

  mutable std::mutex mutex_;  // guards all down to the server
  std::string group_name_;
  std::string leader_;
  std::map<std::string, Member> members_;  // these two by device id
  std::map<std::string, JsonArray> mail_;
  std::map<std::string, Override> overrides_;  // these two by path
  std::map<std::string, JsonArray> requests_;
  std::string traffic_;
  const FakeServer server_{[this](Request& request) { return answer(request); }};
  std::list<LanHub> hubs_;
};

}  // namespace tesmar::test
