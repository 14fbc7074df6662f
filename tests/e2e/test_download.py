import subprocess

from suite import call, eventually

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
