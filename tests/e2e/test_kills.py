"""SIGKILL at random moments. A failure prints the seed; TESMAR_SEED=N repeats its pauses."""

import http.client
import itertools
import json
import os
import random
import socket
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

from suite import HUB, call, decodes, eventually
from traffic import AdCapture, FilePush, ProductCapture, RecordPush, archived, assert_databases_sound, post

PRODUCT = "3700000000000000001"


@pytest.fixture
def chance():
    seed = int(os.environ.get("TESMAR_SEED") or random.randrange(10**9))
    print(f"TESMAR_SEED={seed}")
    return random.Random(seed)


def kill(*processes):
    for process in processes:
        process.kill()
        process.wait()


def send_until_killed(kind, numbers):
    """The numbers that were acknowledged, and the one that was not."""
    acknowledged = []
    for n in numbers:
        try:
            reply = kind.send(n)
        except (OSError, http.client.HTTPException):
            return acknowledged, n
        assert reply["ok"], reply
        acknowledged.append(n)


def test_a_killed_hub_keeps_all_it_acknowledged_and_nothing_by_halves(suite, chance):
    kinds = ProductCapture(), AdCapture(), RecordPush(), FilePush()
    numbers = itertools.count(1)
    outcomes = []
    hub = suite.start_hub()
    assert all(kind.send(0)["ok"] for kind in kinds)
    for _ in range(8):
        with ThreadPoolExecutor(len(kinds)) as clients:
            running = [clients.submit(send_until_killed, kind, numbers) for kind in kinds]
            time.sleep(chance.uniform(0.02, 0.3))
            kill(hub)
        outcomes += zip(kinds, (client.result() for client in running))
        hub = suite.start_hub()

    assert ProductCapture().send(next(numbers))["ok"]
    archive = archived(suite)
    for kind, (acknowledged, unanswered) in outcomes:
        for n in acknowledged:
            assert kind.stored(suite, n) == kind.whole
            assert isinstance(kind, (RecordPush, FilePush)) or f"{type(kind).__name__}{n}" in archive
        found = kind.stored(suite, unanswered)
        assert found == kind.whole or not any(found)
    assert_databases_sound(suite)


class Downloads:
    """Both processes, and videos that have to be fetched and adapted."""

    def __init__(self, suite, service):
        self.suite, self.service = suite, service
        self.start()
        assert AdCapture().send(0)["ok"]

    def start(self):
        self.app = self.service.start_app()
        self.hub = self.suite.start_hub()

    def order(self, video):
        post("/api/group/push", {"product": {"product_id": PRODUCT}, "videos": [{"video_id": video}]})
        assert call(HUB + "/api/kavri/start", {"productId": PRODUCT, "videoIds": [video]})["ok"]

    def outcome(self, video):
        """Waits for the hub's last word. A video that it calls done must play to its end."""

        def settled():
            videos = call(HUB + "/api/pool/videos", {"productId": PRODUCT})["videos"]
            return [row for row in videos if row["video_id"] == video and row["kavri_status"] in ("完成", "失败")]

        [row] = eventually(settled)
        if row["kavri_status"] == "完成":
            assert Path(row["file_path"]).is_file()
            assert decodes(row["file_path"]), row
        return row["kavri_status"]


def test_a_killed_download_ends_as_a_whole_video_or_as_a_failure(suite, service, chance):
    downloads = Downloads(suite, service)
    for video, latest in ("7400000000000000001", 0.1), ("7400000000000000002", 0.5), ("7400000000000000003", 1.5):
        service.offer(video, size="120x120", query="cut=6000")
        downloads.order(video)
        time.sleep(chance.uniform(0, latest))
        kill(downloads.app, downloads.hub)
        downloads.start()
        downloads.outcome(video)

    # The app works on without the hub, and the next hub takes up the job.
    service.offer("7400000000000000004")
    downloads.order("7400000000000000004")
    kill(downloads.hub)
    eventually(lambda: not call(downloads.app.url + "/api/state")["running"], limit=90)
    suite.start_hub()
    assert downloads.outcome("7400000000000000004") == "完成"
    assert_databases_sound(suite)


@pytest.mark.parametrize("moment", ["probe", "sound"])
def test_a_video_killed_during_its_checks_is_not_taken_for_done(suite, service, moment):
    """Killed while ffprobe reads the original, or while the app fetches the sound that it lacks."""
    video = "7400000000000000001"
    if moment == "probe":
        ffprobe = suite.app_folder / "Tools/FFmpeg/ffprobe"
        ffprobe.parent.mkdir(parents=True)
        ffprobe.write_text("#!/bin/sh\nkill -KILL $PPID\n")
        ffprobe.chmod(0o755)
        service.offer(video)
    else:
        service.offer(video, sound=False, music="stall=0")
    downloads = Downloads(suite, service)
    downloads.order(video)
    if moment == "probe":
        downloads.app.wait(60)
    else:
        eventually(lambda: service.asked_for(f"{video}_song.mp4"))
    kill(downloads.app, downloads.hub)
    downloads.start()
    assert downloads.outcome(video) == "失败"
    assert [file.name for file in (suite.root / "pools").rglob("*") if file.is_file()] == []
    assert_databases_sound(suite)


# Named as the app names its working files, as a browser names a download, or beside a video.
USERS_OWN = (
    "01_mine.mp4.part", "2024_trip.mp4", "2024_trip_916.mp4", "2024_trip_h264.mp4", "7312345678.mp4.part",
    "03_clip_audio.tmp",
)


@pytest.mark.parametrize("moment", ["resolve", "sound"])
def test_a_start_after_a_kill_keeps_the_users_files_and_clears_the_apps_own(suite, service, tmp_path, moment):
    """Killed while the host resolves, before the batch writes anything, or with half its work done."""
    root = tmp_path / "downloads"
    root.mkdir()
    config = suite.root / "config/tesmar.json"
    config.write_text(json.dumps({**json.loads(config.read_text()), "kavri": {"downloadsRoot": str(root)}}))
    video = "7400000000000000001"
    if moment == "resolve":
        service.offer(video, wait_for="never")
    else:
        service.offer(video, sound=False, music="stall=0")
    app = service.start_app()
    assert call(app.url + "/api/start", {"links": video})["ok"]
    if moment == "resolve":
        eventually(lambda: service.host.commands("resolve"))
    else:
        eventually(lambda: service.asked_for(f"{video}_song.mp4"))
        assert any(file.name.startswith("01_") for file in root.iterdir())  # the video, being checked
    for name in USERS_OWN:
        (root / name).write_bytes(b"mine")
    kill(app)
    service.start_app()
    assert sorted(file.name for file in root.iterdir()) == sorted(USERS_OWN)
    assert all(file.read_bytes() == b"mine" for file in root.iterdir())


def test_half_an_adaptation_is_not_taken_for_the_video(suite, service):
    ffmpeg = suite.app_folder / "Tools/FFmpeg/ffmpeg"
    ffmpeg.parent.mkdir(parents=True)
    # A file is read whole before it takes its name; the kill comes with the first conversion.
    reading = '[ "$output" = - ] && exec ffmpeg "$@"\n'
    ffmpeg.write_text(f'#!/bin/sh\nfor output; do :; done\n{reading}echo half >"${{output#file:}}"\nkill -KILL $PPID\n')
    ffmpeg.chmod(0o755)
    service.offer("7400000000000000001", size="120x120")
    downloads = Downloads(suite, service)
    downloads.order("7400000000000000001")
    downloads.app.wait(60)
    kill(downloads.hub)
    downloads.start()
    assert downloads.outcome("7400000000000000001") == "完成"
    assert_databases_sound(suite)


def test_half_a_pushed_file_is_cleared_away_once_it_is_old(suite):
    def half_files():
        return set(suite.root.glob("pools/*/*/.*"))

    def kill_during_a_push(hub):
        earlier = half_files()
        with socket.create_connection(("127.0.0.1", 8901)) as peer:
            target = f"/api/group/push/file?productId={PRODUCT}&videoId=1&name=half.mp4"
            peer.sendall(f"POST {target} HTTP/1.0\r\nContent-Length: 100\r\n\r\nhalf".encode())
            [half] = eventually(lambda: half_files() - earlier)
            kill(hub)
        return half

    old, recent = (kill_during_a_push(suite.start_hub()) for _ in range(2))
    users_own = old.with_name("film.mp4.part")
    users_own.touch()
    for file in old, users_own:
        os.utime(file, (0, 0))
    suite.start_hub()
    eventually(lambda: not old.exists())
    assert AdCapture().send(0)["ok"]
    assert set(suite.root.glob("pools/*/*/*")) == {recent, users_own}
    assert_databases_sound(suite)
