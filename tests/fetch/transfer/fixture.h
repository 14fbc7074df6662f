#pragma once

#include "fetch/fail.h"
#include "fetch/transfer/media_hosts.h"
#include "support/media.h"

namespace tesmar::fetch {

constexpr const char* WORK = "7301234567890123456";

struct Transfer : testing::Test {
  // The code of the Fail that `work` throws, the kind of any other error, or "".
  static std::string code_of(const std::function<void()>& work) {
    try {
      work();
      return "";
    } catch (const Fail& failure) {
      return std::string(failure.code());
    } catch (const std::exception& error) {
      return std::string(error_kind(error));
    }
  }

  // One header, or the "target", of each request since the last look.
  std::vector<std::string> requested(std::string_view field) const {
    std::vector<std::string> values;
    for (const Json& request : server.take_requests()) {
      values.push_back(request[field].is_text() ? request[field].as_text() : "");
    }
    return values;
  }

  test::MediaServer server;
  Settings settings;
  MediaHosts hosts{settings, "Downloader/1", "sessionid=s3cret"};
};

}  // namespace tesmar::fetch
