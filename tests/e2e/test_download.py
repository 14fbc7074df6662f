import subprocess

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

    [task] = call(app.url + "/api/state")["tasks"]
    assert (task["status"], task["original"]) == ("完成", False)
    assert task["verdict"].startswith("转码✓"), task
    files = list((suite.root / "pools").rglob("*.mp4"))
    assert [file.name for file in files] == [task["file"]]
    assert all(map(decodes, files))
