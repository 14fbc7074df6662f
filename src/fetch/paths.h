#pragma once

#include "base/files.h"

namespace tesmar::fetch {

// The files of the download app. Whoever writes one creates its folder.
struct Paths {
  fs::path root;  // the app folder, engines/kavri of the installation; absolute

  fs::path launcher() const { return root / "deskrun.py"; }
  fs::path out_dir() const { return root / "downloads"; }
  fs::path logs_dir() const { return root / "logs"; }
  fs::path tools_dir() const { return root / "Tools" / "FFmpeg"; }

  fs::path host_exe() const { return root / "KavriHost.exe"; }
  fs::path good_exe() const { return root / "KavriHost.exe.known"; }
  fs::path bad_exe() const { return root / "KavriHost.exe.bad"; }
  fs::path gate_file() const { return root / "host-gate.json"; }

  fs::path state_file() const { return root / "state.json"; }
  fs::path instance_file() const { return root / "instance.json"; }
  fs::path own_files_file() const { return root / "work-files.json"; }
  fs::path script_path() const { return root / "script.json"; }
};

}  // namespace tesmar::fetch
