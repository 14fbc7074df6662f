import json
import os
import stat

from suite import CHECKOUT, HUB, call, eventually

APPLIER = """
import os, pathlib
pathlib.Path("updates/next.json").write_text('{"version": "9.0"}')
if os.getsid(0) == os.getpid():
    os.rename("updates/next.json", "updates/installed.json")
"""


def test_a_fetch_hands_over_to_the_installations_applier(suite):
    for name, text in {
        "dist/updates/tesmar-full-9.0.zip": "package",
        "dist/updates/manifest.json": json.dumps({"version": "9.0"}),
        "tools/apply_update.ps1": "",
        "app/update_apply.py": APPLIER,
    }.items():
        (suite.root / name).parent.mkdir(parents=True, exist_ok=True)
        (suite.root / name).write_text(text)
    suite.start_hub()
    assert call(HUB + "/api/update/check", {})["hasUpdate"]
    assert call(HUB + "/api/update/fetch", {"apply": True})["applied"]
    eventually(lambda: call(HUB + "/api/update/check", {})["mine"] == "9.0")


def test_a_fresh_installation_is_off_the_cloud_and_keeps_its_settings_private(suite):
    console = suite.start_hub().console.read_text()
    tasks = ["云端信箱取件", "云端池子兜底对齐", "lid 观测样本上云", "指纹账本上云", "自动更新", "插件更新"]
    lines = [console.index(task + "线程") for task in tasks]
    assert lines == sorted(lines)
    assert call(HUB + "/api/group/cloud/status", {})["cloudEnabled"] is False
    assert stat.S_IMODE((suite.root / "config/tesmar.json").stat().st_mode) == 0o600


def test_the_data_folder_is_its_owners_alone_after_a_start_and_a_change(suite):
    data = suite.root / "data"
    for name in ["group-log.json", "backups/tesmar-20000101.db"]:  # as an earlier release left them
        (data / name).parent.mkdir(parents=True, exist_ok=True)
        (data / name).write_text("[]")
        os.chmod(data / name, 0o644)
    suite.start_hub()
    push = {"product": {"product_id": "100001", "title": "箱"}, "from": "乙"}
    assert call(HUB + "/api/group/push", push)["ok"]

    made = [data, *data.rglob("*")]
    assert {"tesmar.db", "group-log.json", "backups"} <= {path.name for path in made}
    assert len(list((data / "backups").glob("tesmar-*.db"))) == 2
    assert [path for path in made if stat.S_IMODE(path.stat().st_mode) & 0o077] == []


def test_a_store_kept_behind_links_is_its_owners_alone(suite, tmp_path):
    disk = tmp_path / "second-disk"
    for name in ["data", "logs"]:
        (disk / name).mkdir(parents=True)
        os.chmod(disk / name, 0o755)
        (suite.root / name).symlink_to(disk / name)
    suite.start_hub()
    assert call(HUB + "/ingest", json.loads((CHECKOUT / "examples/capture.json").read_text()))["ok"]

    [log] = (disk / "logs").glob("tesmar-*.log")
    made = [disk / "data", disk / "logs", disk / "logs/raw", log]
    assert [stat.S_IMODE(path.stat().st_mode) for path in made] == [0o700] * 3 + [0o600]
    assert list((disk / "logs/raw").glob("raw-*.jsonl.gz"))
