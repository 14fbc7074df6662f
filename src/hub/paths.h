#pragma once

#include "base/files.h"

namespace tesmar::hub {

// The folders of an installation. All follow from its root; none is configured.
struct Paths {
  fs::path root;

  fs::path launcher() const { return root / "app" / "server.py"; }
  fs::path ui_dir() const { return root / "app" / "ui"; }
  fs::path config_dir() const { return root / "config"; }
  fs::path tesmar_json() const { return config_dir() / "tesmar.json"; }
  fs::path endpoints_json() const { return config_dir() / "endpoints.json"; }
  fs::path qc_script() const { return config_dir() / "qc-script.json"; }
  fs::path kavri_root() const { return root / "engines" / "kavri"; }  // the download app's
  fs::path app_downloads_dir() const { return kavri_root() / "downloads"; }
  fs::path app_tools_dir() const { return kavri_root() / "Tools" / "FFmpeg"; }
  fs::path data_dir() const { return root / "data"; }
  fs::path logs_dir() const { return root / "logs"; }
  fs::path raw_dir() const { return logs_dir() / "raw"; }
  fs::path release_dir() const { return root / "dist" / "updates"; }
  fs::path updates_dir() const { return root / "updates"; }
};

}  // namespace tesmar::hub
