#pragma once

#include "fetch/app_log.h"
#include "fetch/health.h"
#include "fetch/host/host_bridge.h"
#include "fetch/media/tools.h"
#include "fetch/own_files.h"
#include "fetch/saved_state.h"
#include "fetch/script_feed.h"
#include "fetch/suite_config.h"
#include "fetch/task_board.h"
#include "fetch/telemetry.h"

namespace tesmar::fetch {

// What the stages of a batch use of the app.
struct PipelineParts {
  const SuiteConfig& config;
  ScriptFeed& feed;
  AppLog& log;
  SavedState& state;
  TaskBoard& board;
  Channel& channel;
  Telemetry& telemetry;
  HostBridge& host;
  OwnFiles& own;
  MediaTools tools;
  Clock clock;
};

}  // namespace tesmar::fetch
