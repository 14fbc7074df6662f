import gzip
import json
import re
import subprocess

import pytest

from suite import CHECKOUT, HUB, call, eventually, fetch


def readme_block(heading):
    """The first shell block under a heading of the README."""
    readme = (CHECKOUT / "README.md").read_text()
    return re.search(rf"## {heading}.*?```sh\n(.*?)```", readme, re.S)[1]


def run_blocks(*headings, folder=CHECKOUT, check=True):
    """Runs those blocks of the README in one shell, each answer of curl on a line of its own."""
    script = 'curl() { command curl -sS --noproxy "*" "$@"; echo; }\n' + "".join(map(readme_block, headings))
    return subprocess.run(["bash", "-ec" if check else "-c", script], cwd=folder, capture_output=True, text=True,
                          check=check)


def test_the_readme_walk_works_and_outlives_a_killed_hub(suite):
    hub = suite.start_hub()
    output = run_blocks("From a capture to the pool").stdout
    replies = [json.loads(line) for line in output.splitlines()]
    assert len(replies) == 12 and all(reply.get("ok", True) for reply in replies), replies
    assert [ref["ref"] for ref in replies[4]["refs"]] == ["example-reference-1"]
    assert replies[5]["poolAdded"] is True
    [pooled] = replies[9]["products"]
    assert (pooled["video_count"], pooled["breakeven_roi"], pooled["note"]) == (3, 1.8, "样品已到")
    assert (suite.root / "pools" / f"{pooled['title']}_{pooled['product_id']}").is_dir()

    hub.kill()
    hub.wait()
    [archive] = (suite.root / "logs/raw").iterdir()
    capture = json.loads((CHECKOUT / "examples/capture.json").read_text())
    first = gzip.decompress(archive.read_bytes()).splitlines()[0]
    assert json.loads(first)["body"] == capture["body"]
    whole = archive.read_bytes()
    archive.write_bytes(whole + whole[:100])  # as if the kill had come during the next write
    suite.start_hub()
    eventually(lambda: archive.read_bytes() == whole)
    assert len(call(HUB + "/api/pool/videos", {"productId": pooled["product_id"]})["videos"]) == 3


def test_a_capture_keeps_what_its_good_rows_bring(suite):
    """The examples as pages may send them: looked up before the listing came, one row of another
    shape, and a page too large to read."""
    suite.start_hub()
    box = "3700000000000000001"
    capture = json.loads((CHECKOUT / "examples/capture.json").read_text())
    assert call(HUB + "/ingest", json.loads((CHECKOUT / "examples/lookup.json").read_text()))["videoId"]
    capture["body"]["data"]["data_result"][1]["product_info"] = json.dumps({"id": "3700000000000000002"})
    reply = call(HUB + "/ingest", capture)
    assert (reply["videosAdded"], [product["productId"] for product in reply["newProducts"]]) == (3, [box])
    assert call(HUB + "/api/pool/add", {"productId": box})["ok"]
    videos = call(HUB + "/api/pool/videos", {"productId": box})["videos"]
    assert sorted(video["video_id"] for video in videos) == [f"740000000000000000{n}" for n in (1, 2, 3)]

    large = json.dumps(capture).encode() + b" " * (8 << 20)
    status, body = fetch(HUB + "/ingest", large)
    assert (status, json.loads(body)) == (400, {"ok": False, "error": "无效请求体"})
    [log] = (suite.root / "logs").glob("tesmar-*.log")
    assert f"拒收 /ingest 的请求体：{len(large)} 字节，超过上限 8388608 字节" in log.read_text()


@pytest.mark.parametrize("ranked_first", [True, False])
def test_a_lookup_reaches_the_product_that_only_its_ranking_named(suite, ranked_first):
    """The product comes last, listing other videos than the ranking."""
    (suite.root / "config/endpoints.json").write_text(json.dumps(
        {"video_rank_bring_good": "/compass_api/shop/video/video_rank"}))
    suite.start_hub()
    box = "3700000000000000001"
    video = {"video_ref": "example-reference-1", "video_title": "宿舍收纳好物", "author": "另一位达人",
             "video_cover": "https://images.invalid/covers/3.jpeg", "publish_time": 1741200000}
    rows = [{"cell_info": {"video": {"video": video}, "product_list": {"product_list": [{"product_id": box}]}}}]
    ranking = {"url": "https://compass.jinritemai.com/compass_api/shop/video/video_rank?date_type=21"
                      "&begin_date=2025-03-03&end_date=2025-03-09",
               "body": {"data": {"module_data": {"video_bring_goods_rank": {
                   "compass_general_table_value": {"data": rows}}}}}}
    lookup = json.loads((CHECKOUT / "examples/lookup.json").read_text())
    replies = [call(HUB + "/ingest", capture) for capture in ([ranking, lookup] if ranked_first else [lookup, ranking])]
    looked_up = replies[1 if ranked_first else 0]
    assert (looked_up["productId"], looked_up["videosAdded"]) == (box if ranked_first else "", 0)

    capture = json.loads((CHECKOUT / "examples/capture.json").read_text())
    del capture["body"]["data"]["data_result"][0]["video_list"][2:]
    assert call(HUB + "/ingest", capture)["ok"]
    assert call(HUB + "/api/pool/add", {"productId": box})["ok"]
    videos = call(HUB + "/api/pool/videos", {"productId": box})["videos"]
    assert sorted(video["video_id"] for video in videos) == [f"740000000000000000{n}" for n in (1, 2, 3)]


def test_the_readme_downloads_for_a_pooled_product_and_says_what_comes_without_a_host(suite, tmp_path):
    suite.start_hub()
    app = suite.start_app()
    (tmp_path / "examples").symlink_to(CHECKOUT / "examples")
    run = run_blocks("From a capture to the pool", "The download app", folder=tmp_path, check=False)
    start, videos, out = [json.loads(line) for line in run.stdout.splitlines() if line][-3:]
    assert (start["ok"], start["needLogin"], len(videos["videos"]), out) == (False, True, 3, {"ok": True}), run
    assert "error: 404" in run.stderr and not (tmp_path / "clip.mp4").exists()
    assert "⚠ 缺少 KavriHost.exe，无法登录和下载" in [line["msg"] for line in call(app.url + "/api/state")["logs"]]
