#include "fetch/app.h"

#include "fetch/host/health_gate.h"
#include "fetch/pipeline/batch_runner.h"
#include "fetch/takeover.h"
#include "platform/process_table.h"
#include "platform/signals.h"
#include "platform/system.h"

namespace tesmar::fetch {

App::App(AppOptions settings)
    : options(std::move(settings)),
      paths{resolved(options.root)},
      log(paths.logs_dir(), options.clock),
      config(paths),
      feed(paths, config, options.script_pubkey, options.clock),
      state(paths.state_file(), options.clock),
      own_files(paths.own_files_file()),
      telemetry(paths, config, feed, options.clock),
      host(
          paths, feed, log, [this] { return board.stop_requested(); }, options.clock),
      tasks(options.pace),
      starter{config,
              feed,
              log,
              state,
              board,
              tasks,
              options.run_batch ? options.run_batch : std::bind_front(&App::run_batch, this),
              options.clock},
      api{feed, log, state, board, channel, host, starter, tasks, options.quit} {}

void App::run_batch(const Batch& batch) {
  const PipelineParts parts{config,       feed,      log,  state,     board,
                            channel,      telemetry, host, own_files, MediaTools(paths.tools_dir()),
                            options.clock};
  fetch::run_batch(parts, options.pace, batch);
}

void App::start() {
  log.write(report_line(feed.apply_script()));
  // A batch of an instance that could not be ended may still use its files.
  if (!cleanup_previous(paths, log, options.clock)) own_files.sweep();
  run_health_gate(paths, log, options.clock);
  bind();
  write_instance_record(paths, port());
}

void App::bind() {
  for (int candidate = options.ports.first; !server_; ++candidate) {
    try {
      server_.emplace(
          HttpServer::Options{.where = {"127.0.0.1", candidate},
                              .name = "TesmarFetch/0.1",
                              .handler = [this](Request& request) { return api.answer(request); },
                              .origins = OriginRule{.guarded = {"/api/"}},
                              .refused = local_only});
    } catch (const std::system_error&) {
      if (candidate == options.ports.last) throw;
    }
  }
}

void App::do_shutdown() {
  const bool was_serving = server_.has_value();
  server_.reset();  // first, so that no batch is accepted that would never run
  tasks.stop();
  host.shutdown();
  if (was_serving && state.save_state()) remove_file(paths.instance_file());
}

void run_app(const fs::path& root) {
  StopSignal stop_signal;
  App app({.root = root, .quit = [&] { stop_signal.raise(); }});
  app.start();
  print_line(fmt::format("原片提取已启动 http://127.0.0.1:{}/", app.port()));
  stop_signal.wait();
  app.do_shutdown();
  kill_survivors(descendants_of(own_pid()));
}

}  // namespace tesmar::fetch
