#include "fetch/media/geometry.h"

#include <cmath>

#include "base/text.h"

namespace tesmar::fetch {
namespace {

bool below(Dimensions dims, Dimensions floor) {
  return dims.known() && (dims.width < floor.width || dims.height < floor.height);
}

}  // namespace

Dimensions display_dims(const VideoInfo& info) {
  const bool on_its_side = info.rotation == 90 || info.rotation == 270;
  return on_its_side ? Dimensions{info.height, info.width} : info.stored_dims();
}

bool is_10bit(const VideoInfo& info) {
  return contains(to_lower(info.pix_fmt), "10le") || contains(to_lower(info.profile), "main 10");
}

bool ratio_compliant(const Settings& settings, Dimensions dims) {
  return dims.known() && std::abs(dims.ratio() - settings.target_ratio) <= settings.ratio_tolerance;
}

bool below_qc_floor(const Settings& settings, Dimensions dims) {
  return below(dims, settings.qc_floor_portrait);
}

bool below_qc_landscape(const Settings& settings, Dimensions dims) {
  return below(dims, settings.qc_floor_landscape);
}

}  // namespace tesmar::fetch
