import ctypes
import json
import os
import shutil
import subprocess

import pytest

from suite import HUB, call, eventually
from traffic import AdCapture, FilePush, ProductCapture, archived, assert_databases_sound, post

CLONE_NEWNS = 0x20000
ROOMY = 8 << 30  # above the app's floor; a tmpfs takes only the memory that it uses


class Disk:
    """A tmpfs that only this process and its children see."""

    def __init__(self, folder):
        self.folder = folder
        folder.mkdir()
        if ctypes.CDLL(None, use_errno=True).unshare(CLONE_NEWNS) != 0:
            raise OSError(ctypes.get_errno(), os.strerror(ctypes.get_errno()))
        subprocess.run(["mount", "--make-rprivate", "/"], check=True)
        self.mount("-t", "tmpfs", "-o", f"size={ROOMY}", "tmpfs")

    def mount(self, *arguments):
        subprocess.run(["mount", *arguments, self.folder], check=True)

    def fill(self, leave=0):
        self.mount("-o", f"remount,size={shutil.disk_usage(self.folder).used + leave}")

    def make_room(self):
        self.mount("-o", f"remount,size={ROOMY}")


@pytest.fixture
def disk(tmp_path):
    try:
        made = Disk(tmp_path / "tesmar")
    except (OSError, subprocess.CalledProcessError) as error:
        pytest.skip(f"this machine cannot mount a tmpfs in a namespace: {error}")
    yield made
    subprocess.run(["umount", "--lazy", made.folder], check=True)


@pytest.fixture
def suite(disk, install):
    return install(disk.folder.name)


def says_full(text):
    return any(words in text for words in ("No space left", "disk is full", "disk I/O error"))


def temporary_files(suite):
    return list(suite.root.rglob("*.part*"))


# With a little room the write begins, and fails half-way.
@pytest.mark.parametrize("leave", [0, 12_000])
def test_captures_and_pushes_are_refused_and_the_rest_can_still_be_read(suite, disk, leave):
    kinds = ProductCapture(), AdCapture(), FilePush()
    hub = suite.start_hub()
    assert all(kind.send(1)["ok"] for kind in kinds)
    before = call(HUB + "/api/products")
    assert before["total"] == 10

    disk.fill(leave)
    for kind in kinds:
        reply = kind.send(2)
        assert reply["status"] == 500 and says_full(reply["error"]), reply
    assert call(HUB + "/api/products") == before
    hub.kill()
    hub.wait()
    suite.start_hub()
    assert call(HUB + "/api/products") == before
    assert call(HUB + "/api/version")["disk_free_gb"] == 0

    disk.make_room()
    for kind in kinds:
        assert kind.send(3)["ok"]
        assert [kind.stored(suite, n) for n in (1, 3)] == [kind.whole] * 2
        assert not any(kind.stored(suite, 2))
    assert archived(suite) >= {"ProductCapture1", "AdCapture1", "ProductCapture3", "AdCapture3"}
    assert not temporary_files(suite)
    assert_databases_sound(suite)


def test_a_configuration_patch_is_refused_and_leaves_the_file(suite, disk):
    patches = {
        "/api/group/autopush": {"enabled": True},
        "/api/kavri/root": {"root": "", "prompted": True},
        "/api/config/push": {"section": "selectors", "data": {"rowCandidates": ["tr"]}},
    }
    suite.start_hub()
    assert AdCapture().send(1)["ok"]
    file = suite.root / "config/tesmar.json"
    before = file.read_bytes()

    disk.fill()
    for path, body in patches.items():
        reply = post(path, body)
        assert not reply["ok"] and says_full(reply["error"]), reply
    assert file.read_bytes() == before and not temporary_files(suite)
    assert not call(HUB + "/api/group/local")["autoPush"]

    disk.make_room()
    assert all(post(path, body)["ok"] for path, body in patches.items())
    assert json.loads(file.read_bytes())["group"] == {"lan": False, "autoPush": True}
    assert_databases_sound(suite)


def test_a_download_fails_and_leaves_no_part_of_the_video(suite, disk, service):
    work = "7300000000000000001"
    clip = service.offer(work, wait_for="go")
    suite.start_hub()
    assert AdCapture().send(1)["ok"]
    app = service.start_app()

    def start():
        return call(app.url + "/api/start", {"links": work})

    def idle_state():
        eventually(lambda: not call(app.url + "/api/state")["running"], limit=90)
        return call(app.url + "/api/state")

    assert start()["ok"]
    eventually(lambda: service.host.commands("resolve"))
    disk.fill(leave=clip.stat().st_size // 2)
    (suite.app_folder / "go").touch()
    state = idle_state()
    assert state["tasks"][0]["status"] == "失败"
    assert any(says_full(line["msg"]) for line in state["logs"])
    assert not list((suite.root / "pools").iterdir()) and not temporary_files(suite)
    assert json.loads((suite.app_folder / "state.json").read_text())["slots"]["worker-1"]["loggedIn"]
    assert "磁盘空间不足" in start()["message"]

    disk.make_room()
    assert start()["ok"]
    assert idle_state()["tasks"][0]["status"] == "完成"
    assert [file.read_bytes() for file in (suite.root / "pools").iterdir()] == [clip.read_bytes()]
    assert_databases_sound(suite)
