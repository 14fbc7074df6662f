#pragma once

#include "fetch/batch.h"
#include "fetch/pipeline/parts.h"

namespace tesmar::fetch {

// The app's BatchRunner. Sources go strictly one after another, with a pause between them that is
// multiplied by `pace`; only the adaptation of one overlaps the download of the next.
void run_batch(const PipelineParts& parts, double pace, const Batch& batch);

}  // namespace tesmar::fetch
