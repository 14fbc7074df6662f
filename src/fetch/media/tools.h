#pragma once

#include <atomic>
#include <optional>
#include <string_view>

#include "fetch/own_files.h"
#include "platform/process.h"

namespace tesmar::fetch {

// Finds ffmpeg and ffprobe: in the app's own folder for them, else on PATH. Nothing is cached, so
// a tool placed there while the app runs is used from the next call on. A missing tool is an
// ordinary state of an installation.
class MediaTools {
 public:
  explicit MediaTools(fs::path folder) : folder_(std::move(folder)) {}

  std::optional<fs::path> ffmpeg_path() const { return find("ffmpeg"); }
  std::optional<fs::path> ffprobe_path() const { return find("ffprobe"); }

  // Once the GPU has failed a job that the CPU then encoded, it cannot encode here, and each
  // further try would only cost a run of ffmpeg.
  bool gpu_encodes() const { return gpu_encodes_; }
  void gpu_cannot_encode() const { gpu_encodes_ = false; }

 private:
  std::optional<fs::path> find(const std::string& name) const;

  fs::path folder_;
  mutable std::atomic<bool> gpu_encodes_{true};
};

// run_process, but a run cut short by a shutdown throws Fail: it says nothing about the file, and
// must not pass for a finding.
Outcome run_tool(const Command& command, Seconds limit);

// A file as the tools must be given it: absolute, so that "-x" is no option and "concat:x" no
// protocol.
std::string tool_argument(const fs::path& file);

// A file beside `video` for work on it, the app's own, deleted at both ends of its life, named
// after the video's result with one of WORK_SUFFIXES, which a result's name is chosen to leave
// free. The hub's search for outputs must know every suffix that ends in ".mp4", or it takes the
// file for the video. A file of that name that is not the app's is left alone, and the work on the
// video fails.
class WorkFile {
 public:
  WorkFile(OwnFiles& own, const fs::path& video, std::string_view suffix);
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;
  ~WorkFile() {
    remove();
    own_.forget(path_);
  }

  const fs::path& path() const { return path_; }
  // 0 when there is none.
  int64_t size() const { return is_file(path_) ? file_facts(path_).size : 0; }
  void remove() const { remove_file(path_); }

 private:
  OwnFiles& own_;
  fs::path path_;
};

}  // namespace tesmar::fetch
