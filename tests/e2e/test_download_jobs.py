import os

from suite import CHECKOUT, HUB, call, eventually, fetch

PRODUCT = "3700000000000000001"
FIRST, SECOND = "7400000000000000001", "7400000000000000002"


def pool_videos():
    return {video["video_id"]: video for video in call(HUB + "/api/pool/videos", {"productId": PRODUCT})["videos"]}


def download(*ids):
    return call(HUB + "/api/kavri/start", {"productId": PRODUCT, "videoIds": ids})


def test_captured_videos_are_downloaded_in_turn_and_played(suite, service, tmp_path):
    opener = tmp_path / "xdg-open"
    opener.write_text('#!/bin/sh\nln -s "$1" "$0.opened"\n')
    opener.chmod(0o755)
    clip = service.offer(FIRST, wait_for="go").read_bytes()
    service.offer(SECOND)
    service.start_app()
    suite.start_hub(env={**os.environ, "PATH": f"{tmp_path}:{os.environ['PATH']}"})

    fetch(HUB + "/ingest", (CHECKOUT / "examples/capture.json").read_bytes())
    call(HUB + "/api/pool/add", {"productId": PRODUCT})
    batch = download(FIRST)["batch"]
    assert download(SECOND)["queued"]
    (suite.app_folder / "go").touch()
    eventually(lambda: all(video["kavri_status"] == "完成" for video in pool_videos().values()), limit=90)
    assert download(FIRST, SECOND)["error"] == "所选视频均已完成，无需重复处理"

    video = pool_videos()[FIRST]
    [file] = suite.root.glob(f"pools/折叠收纳箱 加厚大号_{PRODUCT}/{batch}/*{FIRST}*")
    assert video["file_path"] == str(file)
    assert video["verdict"].startswith("原画✓")
    stream = f"{HUB}/api/video/stream?pid={PRODUCT}&vid={FIRST}"
    assert fetch(stream) == (200, clip)
    assert fetch(stream, headers={"Range": "bytes=100-199"}) == (206, clip[100:200])

    which = {"productId": PRODUCT, "videoId": FIRST}
    info = call(HUB + "/api/video/info", which)
    facts = [info[key] for key in ("size", "videoCodec", "pixelFormat", "width", "height", "audioCodec")]
    assert facts == [len(clip), "h264", "yuv420p", 720, 1280, "aac"]
    assert 0.3 < info["duration"] < 0.6
    assert call(HUB + "/api/video/openfile", which) == {"ok": True, "file": str(file)}
    assert eventually(lambda: list(tmp_path.glob("*.opened")))[0].resolve() == file
