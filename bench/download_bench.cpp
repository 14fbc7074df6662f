/*
 * Measures downloading and processing video with real programs: nginx serves the files, and curl
 * and ffmpeg do most of the baselines. MediaHost runs a local HTTPS server, offer() puts a file on
 * it, and download() takes that file through probe, replay and transfer as one piece of work. The
 * other benchmarks work on clips made in a temporary folder and need no server.
 */
#include "base/text.h"
#include "bench.h"
#include "fetch/media/conversions.h"
#include "fetch/media/whole.h"
#include "fetch/transfer/download.h"
#include "platform/process_table.h"
#include "support/media.h"

namespace tesmar::bench {
namespace {

// Splits at blanks and knows no quoting, so no single argument may contain one. A missing program,
// a failure or more than ten minutes ends the benchmark.
void run(const char* program, std::string_view words, const fs::path& folder) {
  const Command command{find_program(program).value(), split_words(words), folder};
  const Outcome outcome = run_process(command, Seconds(600));
  require(outcome.succeeded(), outcome.errors);
}

// nginx as https://localhost.
class MediaHost {
 public:
  MediaHost() {
    run("openssl",
        "req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost -keyout key.pem -out cert.pem",
        root.path());
    // Without daemon and master process, the child that is started is the server itself, so ending
    // it leaves nothing behind. The /limited location matches by prefix and so covers limited.mp4;
    // its rate holds for each connection, not for the server as a whole.
    const fs::path settings = root.write("nginx.conf", R"(
        daemon off; master_process off; user root; pid nginx.pid; events {}
        http {
          access_log off;
          client_body_temp_path .; proxy_temp_path .; fastcgi_temp_path .;
          uwsgi_temp_path .; scgi_temp_path .;
          server {
            listen 127.0.0.1:443 ssl; ssl_certificate cert.pem; ssl_certificate_key key.pem;
            root files;
            location /limited { limit_rate 4m; }
          }
        })");
    nginx_.emplace(Command{"/usr/sbin/nginx", {"-p", root.path(), "-c", settings, "-e", "stderr"}});
    wait_until_served("https://localhost/");
  }

  std::string offer(const std::string& name, int mebibytes) const {
    File file = File::create(root.write("files/" + name, ""));
    const std::string mebibyte = test::mp4_bytes(1 << 20);
    for (int i = 0; i < mebibytes; ++i) file.write(mebibyte);
    // Puts the data on disk now, so that writing it back does not fall into the timed downloads.
    file.sync();
    return "https://localhost/" + name;
  }

  // From the first probe to the finished file.
  void download(const std::string& url, int64_t max_parts = fetch::Settings().max_parts) const {
    fetch::Settings settings;
    settings.media_domains = {"localhost"};
    settings.max_parts = max_parts;
    const fetch::MediaHosts hosts{settings, settings.ua_browser};
    const fetch::Rendition rendition =
        replay_for_download(hosts, probe(hosts, url, 0, {settings.batch_deadline_sec}));
    fetch::OwnFiles own(root / "work-files.json");
    const fs::path file = fetch::download(hosts, own, {.work_id = "1", .rendition = rendition},
                                          root.path(), Clock(), [](int64_t) {});
    require(file_facts(file).size == rendition.size, "the whole file arrives");
  }

  test::TempDir root;

 private:
  // Set before the constructor's body runs, so the first request already accepts the new
  // certificate. Members are destroyed in reverse order: nginx stops first, then the variable is
  // restored, and the folder goes last.
  test::ScopedVariable roots_{"SSL_CERT_FILE", root / "cert.pem"};
  std::optional<Child> nginx_;
};

BENCHMARK(download_fast_server) {
  const MediaHost host;
  const std::string url = host.offer("large.mp4", 512);
  const Work ours = [&] { host.download(url); };
  const Work curl = [&] {
    // With --no-clobber every round writes a new file under a numbered name instead of overwriting
    // the last one.
    run("curl", "-fsS --noproxy * --cacert cert.pem --no-clobber -o curl.mp4 " + url,
        host.root.path());
  };
  report_memory("Downloading 512 MiB adds", added_mib(own_pid(), ours), at_most(32));
  report_speed("Downloading 512 MiB, throughput", ours, "curl", curl, at_least(0.8), 3);
}

BENCHMARK(download_limited_server) {
  const MediaHost host;
  const std::string url = host.offer("limited.mp4", 128);
  // One stream needs 128 / 4 = 32 seconds, so the limit asks for 4 seconds or less, which takes at
  // least eight connections at once.
  report_speed(
      "Downloading 128 MiB at 4 MiB/s a connection", [&] { host.download(url); }, "one stream",
      [&] { host.download(url, 1); }, at_least(8), 1);
}

BENCHMARK(download_adaptation) {
  const test::TempDir folder;
  const fs::path source = test::make_clip(
      folder / "source.mp4",
      {.size = "720x960", .seconds = 20, .options = "-r 30 -c:v libx264 -pix_fmt yuv420p"});
  const fetch::MediaTools tools(folder.path());  // one for the run, as the app has
  fetch::OwnFiles own(folder / "work-files.json");
  const Work ours = [&] {
    // Every round starts from a fresh copy, never from a clip that is already adapted. The copying
    // counts towards our time.
    fs::copy_file(source, folder / "clip.mp4", fs::copy_options::overwrite_existing);
    const fetch::Reworked result = adapt_video(tools, own, fetch::Settings(), folder / "clip.mp4");
    require(result.ok, result.note);
  };
  const Work by_hand = [&] {
    // The 720×960 source is doubled to 1440×1920, the smallest size that covers the target, and
    // then cropped to 1080 in width.
    run("ffmpeg",
        "-y -i source.mp4 -vf scale=1080:1920:force_original_aspect_ratio=increase,"
        "crop=1080:1920,format=yuv420p -c:v libx264 -preset veryfast -movflags +faststart "
        "-b:v 5000k -maxrate 8M -bufsize 16M -c:a aac -b:a 128k -ar 48000 -map_metadata -1 out.mp4",
        folder.path());
  };
  report_cost("Adapting a 20 s clip to 9:16", ours, "libx264 by hand", by_hand, at_most(1.15), 5);
}

// Every download is read once more before it counts. The baseline reads the same bytes with ffmpeg
// but no demuxer, since the start of ffmpeg, which every probe pays too, is most of either.
BENCHMARK(download_whole_read) {
  const test::TempDir folder;
  const fs::path clip = test::make_clip(folder / "clip.mp4",
                                        {.size = "1080x1920",
                                         .seconds = 30,
                                         .options = "-r 30 -c:v libx264 -preset ultrafast -b:v 8M "
                                                    "-pix_fmt yuv420p -movflags +faststart"});
  const fetch::MediaTools tools(folder.path());
  // The limit lets demuxing the clip cost as much again as starting ffmpeg and passing the bytes
  // through.
  report_cost(
      "Reading a 30 s 1080×1920 clip whole",
      [&] { require(fetch::reads_whole(tools, clip), "the clip reads whole"); },
      "its bytes through ffmpeg",
      [&] {
        run("ffmpeg", "-nostdin -v error -f data -i clip.mp4 -map 0 -c copy -f null -",
            folder.path());
      },
      at_most(2), 9);
}

}  // namespace
}  // namespace tesmar::bench
