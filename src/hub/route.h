// What a folder of the hub needs in order to offer routes: it hands the router a table.
//
//   Routes note_routes(store::Database& db) {
//     return {{Method::post, "/api/note/get", Access::local,
//              [&db](const Call& call) { return note_get(db, call); }}};
//   }
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "platform/http_server.h"

namespace tesmar::hub {

// A request, as its handler sees it.
struct Call {
  Request& request;
  Json body;  // of a JSON POST

  // From this PC: 127.0.0.1 or the address that it connected to, not the rest of 127/8.
  bool is_local() const;
  const std::string& peer_ip() const { return request.peer().address; }
  // The first value of a query key, or "".
  std::string query(std::string_view key) const { return request.query()[key]; }

  // These throw when the body is no object, which the router answers with 500.
  const JsonObject& fields() const { return body.as_object(); }
  const Json& operator[](std::string_view key) const { return fields()[key]; }
  // Not trimmed. `missing` without the key; null reads as "None".
  std::string text(std::string_view key, std::string_view missing = "") const;
  bool flag(std::string_view key) const;
  // Rounded to six places; nothing for what is no finite number.
  std::optional<double> number(std::string_view key) const;
};

// What a handler returns: a JSON object, or a whole response for a file.
struct Reply {
  Reply(const JsonObject& body, int status = 200);
  Reply(Response whole) : response(std::move(whole)) {}

  // Work for after the client has its answer, such as telling the group. A failure is logged.
  Reply then(std::function<void()> work) &&;

  Response response;
};

// A JSON reply whose body is already text.
Response json_text_response(std::string body, int status = 200);

Reply refusal(int status, std::string message);
Reply not_found();
// 403, for a caller that a route is not open to.
Reply local_only();

enum class Method {
  get,
  get_prefix,  // every path that begins with the route's
  post,        // the router has parsed the JSON body
  post_raw,    // the handler reads the body itself
};

enum class Access {
  local,  // this PC only
  peers,  // anyone who reaches the port; the handler makes any further check
};

struct Route {
  Method method;
  std::string path;
  Access access;
  std::function<Reply(const Call&)> handler;
};

using Routes = std::vector<Route>;

}  // namespace tesmar::hub
