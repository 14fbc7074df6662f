#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "hub/capture/ingest.h"
#include "support/test_hub.h"

namespace tesmar::test {

// The capture and pool routes over a real store, with a recorder in the place of all that they
// hand work on to: the group and the previews.
class WatchedHub : public TestHub, private hub::PoolEvents {
 public:
  WatchedHub();

  // What was handed on since the last call, such as "drop 7" or, after the reply, "then sync 1".
  std::vector<std::string> told();

  Json post(std::string_view path, const Json& body) const { return api_.post(path, body).json(); }
  Json get(std::string_view path) const { return api_.get(path).json(); }
  const Client& api() const { return api_; }
  Json select(std::string_view query) { return test::select(hub.db, query); }

 private:
  void sync_push_enqueue(const std::string& id) override { record("sync " + id); }
  void auto_push_pool(const std::string& id) override { record("pool " + id); }
  void meta_auto_push(const std::string& id) override { record("meta " + id); }
  void group_remove_event(const std::vector<std::string>& ids) override;

  void record(const std::string& event);
  HttpServer::Options serve_routes();

  std::mutex mutex_;  // guards told_
  std::vector<std::string> told_;
  hub::Ingest ingest_;
  hub::Router router_;
  HttpServer server_;
  Client api_;
};

}  // namespace tesmar::test
