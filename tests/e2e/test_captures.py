import gzip
import json
import re
import subprocess

from suite import CHECKOUT, HUB, call, eventually


def test_the_readme_walk_works_and_outlives_a_killed_hub(suite):
    hub = suite.start_hub()
    readme = (CHECKOUT / "README.md").read_text()
    walk = re.search(r"## From a capture to the pool.*?```sh\n(.*?)```", readme, re.S)[1]
    script = 'curl() { command curl -sS --noproxy "*" "$@"; echo; }\n' + walk
    output = subprocess.run(["bash", "-ec", script], cwd=CHECKOUT, capture_output=True, check=True).stdout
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
