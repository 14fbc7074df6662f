import subprocess

import pytest

from suite import call, decodes, eventually

WORK = "7300000000000000001"


def test_a_shared_link_becomes_an_adapted_file_in_the_pool(suite, service):
    service.offer(WORK, title="猫粮 ../开箱", size="120x120", query="cut=6000")
    app = service.start_app()
    shared = f"复制打开抖音，看看这个作品 https://v.douyin.com/s?to=%2Fvideo%2F{WORK}。"
    assert call(app.url + "/api/start", {"links": shared})["count"] == 1
    eventually(lambda: not call(app.url + "/api/state")["running"], limit=90)

    [task] = call(app.url + "/api/state")["tasks"]
    assert (task["status"], task["percent"]) == ("完成", 100)
    assert task["verdict"] == "原画✓(对账 120×120 0.4s) 已适配9:16(裁剪 120×120→1080×1920 h264)"
    [file] = (suite.root / "pools").iterdir()
    assert file.name == task["file"] == f"01_猫粮 .._开箱_{WORK}_原画.mp4"
    streams = "ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0".split()
    assert subprocess.check_output([*streams, file], text=True).split() == ["h264,1080,1920", "aac"]


def test_an_original_served_by_half_gives_way_to_the_transcode(suite, service):
    """An edge that holds half of the file gives it with that half's size: only reading it shows the cut."""
    service.offer(WORK, faststart=True, original_query="only=half")
    app = service.start_app()
    assert call(app.url + "/api/start", {"links": WORK})["count"] == 1
    eventually(lambda: not call(app.url + "/api/state")["running"], limit=90)

    state = call(app.url + "/api/state")
    [task] = state["tasks"]
    assert (task["status"], task["original"]) == ("完成", False)
    assert task["verdict"].startswith("转码✓"), task
    lines = [line["msg"] for line in state["logs"]]
    assert f"{WORK} 原画✗(文件不完整)，删除坏文件，回退转码档" in lines
    assert not [line for line in lines if "ffprobe" in line]
    files = list((suite.root / "pools").rglob("*.mp4"))
    assert [file.name for file in files] == [task["file"]]
    assert all(map(decodes, files))


@pytest.mark.parametrize("faststart, tail", [
    (True, b"\0"), (True, b"\0" * 4), (True, b"\0" * 7), (True, b"\r\n"), (True, b"\xff" * 16), (False, b"\0" * 4),
])
def test_an_original_with_stray_bytes_after_its_last_box_stays_the_original(suite, service, faststart, tail):
    """Some servers and muxers leave a few bytes after the last box: the demuxer reads past them."""
    clip = service.offer(WORK, faststart=faststart, tail=tail)
    app = service.start_app()
    assert call(app.url + "/api/start", {"links": WORK})["count"] == 1
    eventually(lambda: not call(app.url + "/api/state")["running"], limit=90)

    [task] = call(app.url + "/api/state")["tasks"]
    assert (task["status"], task["original"], task["verdict"]) == ("完成", True, "原画✓(对账 720×1280 0.4s)")
    [file] = (suite.root / "pools").rglob("*.mp4")
    assert file.read_bytes() == clip.read_bytes()
