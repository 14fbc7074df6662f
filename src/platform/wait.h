#pragma once

#include <poll.h>

#include <functional>
#include <span>

#include "base/time.h"

namespace tesmar {

// Asked every few moments during a wait; true gives the wait up.
using Cancelled = std::function<bool()>;

// How long a wait may go without noticing a cancellation or a stop of its task.
constexpr int CANCEL_CHECK_MS = 50;

enum class Wait { ready, timed_out, cancelled };

// Waits until one of the descriptors is ready.
Wait wait_for(std::span<pollfd> descriptors, Seconds timeout, const Cancelled& cancelled = {});
Wait wait_for(int descriptor, short events, Seconds timeout, const Cancelled& cancelled = {});

// Whether `cancelled` says so or the calling task is asked to stop.
bool should_give_up(const Cancelled& cancelled);

}  // namespace tesmar
