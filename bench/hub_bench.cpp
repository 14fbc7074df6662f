/*
 * Measures a launched hub in three ways: the memory it holds when idle, the memory added while it
 * sends a 512 MiB package, and its sending speed next to nginx. The idle figure has to come before
 * the first download. The package must be complete before either server is asked for it.
 */
#include "bench.h"
#include "platform/http_client.h"

namespace tesmar::bench {
namespace {

constexpr int64_t PACKAGE_SIZE = 512 << 20;

// Pieces are counted and dropped, so this process never holds the package, and a short reply fails
// the benchmark.
void download(const std::string& url) {
  int64_t received = 0;
  http_request({.url = url, .on_data = [&](std::string_view piece) {
                  received += std::ssize(piece);
                  return true;
                }});
  require(received == PACKAGE_SIZE, "the whole package arrives");
}

BENCHMARK(hub_core) {
  const Installation suite;
  const auto hub = suite.launch("app/server.py", "http://127.0.0.1:8901/api/version");
  report_memory("Idle hub, Python included", resident_mib(hub->pid()), at_most(40));

  File package = File::create(suite.root.write("updates/package.zip", ""));
  const std::string mebibyte(1 << 20, 'x');
  while (package.size() < PACKAGE_SIZE) package.write(mebibyte);
  const Work from_hub = [] {
    download("http://127.0.0.1:8901/api/update/download?name=package.zip");
  };
  report_memory("Sending 512 MiB adds", added_mib(hub->pid(), from_hub), at_most(8));

  // The relative paths start from the -p prefix, so nginx serves the very file that the hub sends.
  const fs::path settings = suite.root.write("nginx.conf", R"(
      daemon off; master_process off; user root; pid nginx.pid; events {}
      http {
        access_log off; sendfile on;
        client_body_temp_path .; proxy_temp_path .; fastcgi_temp_path .;
        uwsgi_temp_path .; scgi_temp_path .;
        server { listen 127.0.0.1:8080; root updates; }
      })");
  const Child nginx({"/usr/sbin/nginx", {"-p", suite.root.path(), "-c", settings, "-e", "stderr"}});
  wait_until_served("http://127.0.0.1:8080/");
  report_speed(
      "Sending 512 MiB, throughput", from_hub, "nginx",
      [] { download("http://127.0.0.1:8080/package.zip"); }, at_least(0.7));
}

}  // namespace
}  // namespace tesmar::bench
