#pragma once

#include "hub/log.h"
#include "hub/maintenance.h"
#include "hub/route.h"

namespace tesmar::hub {

// The frame around every route: who may call, the daily maintenance, the body, and failures.
class Router {
 public:
  Router(Maintenance& maintenance, const Log& log) : maintenance_(maintenance), log_(log) {}

  // Before the server starts; the table is then only read.
  void add(Routes routes);
  const Routes& routes() const { return routes_; }

  // For a server that answers through this router.
  HttpServer::Options server_options(Endpoint where) const;

 private:
  Reply answer(Request& request) const;
  Reply dispatch(Request& request) const;
  const Route* find(const Request& request) const;
  void log_failure(const Request& request, const std::exception& error) const;

  Maintenance& maintenance_;
  const Log& log_;
  Routes routes_;
};

}  // namespace tesmar::hub
