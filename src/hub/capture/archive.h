#pragma once

#include <mutex>

#include "hub/capture/capture.h"
#include "hub/log.h"
#include "hub/paths.h"

namespace tesmar::hub {

// Keeps captures as they came, for the day that a page changes its format. No call fails.
class Archive {
 public:
  Archive(Paths paths, Clock clock, const Log& log)
      : paths_(std::move(paths)), clock_(std::move(clock)), log_(log) {}

  // Appends a line to the day's file, as a gzip member of its own.
  void archive_raw(const Capture& capture);

  // A kill can cut even a single write short, and half a member would spoil all that follow it.
  // This drops it from the newest file; only once, and at the latest before the first append.
  void mend();

  // A readable copy of a body that was not understood.
  void save_fail_sample(const Capture& capture, const Json& error) const;

 private:
  const Paths paths_;
  const Clock clock_;
  const Log& log_;
  std::once_flag mended_;
  std::mutex mutex_;  // held from naming the day's file to closing it
};

}  // namespace tesmar::hub
