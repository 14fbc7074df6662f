// The ledger maps fingerprints to video ids, so that a video met again under another reference, or
// by another installation, costs no second lookup.
#pragma once

#include <string>
#include <vector>

#include "store/capture/video_record.h"
#include "store/database.h"

namespace tesmar::store {

// Only what an exchange on this PC found waits for the upload.
enum class LearntFrom { exchange, cloud };

void fp_ledger_learn(Connection& sql, const std::string& fp, const VideoRecord& video,
                     LearntFrom source, const std::string& now);

// Gives the video's id to its references in other windows that have none.
void fp_resolve_twins(Connection& sql, const VideoRecord& video, const std::string& fp,
                      const std::string& now);

// The oldest entries that wait for the upload, as the cloud takes them. They now count as sent.
JsonArray fp_ledger_pop(Database& db, int64_t limit = 50);
// Makes them wait again, after an upload that failed.
void fp_ledger_requeue(Database& db, const std::vector<std::string>& fps);

// Applies the cloud's map of fingerprints to video ids. Returns how many references it resolved.
int64_t fp_apply_cloud_hits(Database& db, const JsonObject& hits);

}  // namespace tesmar::store
