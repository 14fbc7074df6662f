/*
 * Runs the real routes on a loopback server and turns the work they hand on into strings that a
 * test can compare. Ingest and routes get this object as their event sink, so a request ends in
 * record(), which appends under the mutex while the test thread drains the list with told(). A
 * flag per thread tells events raised by the handler from those of its after-effects.
 */
#include "support/watched_hub.h"

#include "base/text.h"
#include "hub/api/metadata_routes.h"
#include "hub/api/pool_routes.h"
#include "hub/api/product_routes.h"
#include "hub/api/video_routes.h"

namespace tesmar::test {
namespace {

// Never reset, so a reused thread would mark the next request's events with "then " from the
// start.
thread_local bool has_replied = false;  // a request has a thread of its own

}  // namespace

// Members are built in the order of their declaration: serve_routes() needs ingest_ and router_,
// and api_ needs the port that server_ was given.
WatchedHub::WatchedHub()
    : ingest_(hub.paths, hub.endpoints, hub.db, hub.images, hub.ads, *this, hub.log),
      router_(hub.maintenance, hub.log),
      server_(serve_routes()),
      api_({"127.0.0.1", server_.port()}) {}

HttpServer::Options WatchedHub::serve_routes() {
  router_.add(hub::capture_routes(ingest_, hub.db));
  router_.add(hub::product_routes(hub.db, hub.log));
  router_.add(hub::pool_routes(hub.db, hub.pool_folders, *this));
  router_.add(hub::metadata_routes(hub.db, *this));
  router_.add(
      hub::video_routes(hub.db, *this, [this](const std::string& id) { record("drop " + id); }));

  HttpServer::Options options = router_.server_options({"127.0.0.1", 0});
  // The after-effects run early, so that a test never has to wait for them.
  options.handler = [answer = options.handler](Request& request) {
    Response response = answer(request);
    has_replied = true;
    // Runs before the reply goes out, so a client that has its reply finds these events in told().
    // The exchange leaves nothing for the server to run a second time.
    if (response.afterwards) std::exchange(response.afterwards, {})();
    return response;
  };
  return options;
}

void WatchedHub::record(const std::string& event) {
  const std::lock_guard lock(mutex_);
  told_.push_back(has_replied ? "then " + event : event);
}

std::vector<std::string> WatchedHub::told() {
  const std::lock_guard lock(mutex_);
  return std::exchange(told_, {});
}

void WatchedHub::group_remove_event(const std::vector<std::string>& ids) {
  record("remove " + join(ids, ","));
}

}  // namespace tesmar::test
