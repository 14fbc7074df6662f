import json
import subprocess
import time

import pytest

from lan import Lan
from suite import CHECKOUT, eventually

BOX, LAMP = "3700000000000000001", "3700000000000000002"


class Hub:
    def __init__(self, pc, suite):
        self.pc, self.suite, self.call = pc, suite, pc.call
        group = {"lan": True, "autoPush": True, "metaAutoPush": True, "followRemove": True}
        (suite.root / "config/tesmar.json").write_text(json.dumps({"group": group}))
        self.start()

    def start(self):
        self.process = self.pc.run(self.suite.start_hub)

    def notes(self):
        """The pool, as each product's note."""
        return {row["product_id"]: row["note"] or "" for row in self.call("/api/pool/list")["products"]}

    def until_logged(self, kind, path, body, entries=1):
        """Makes a call, and waits for the group log to show that its after-effects are over."""

        def logged():
            return [entry for entry in self.call("/api/group/log", {})["logs"] if entry["kind"] == kind]

        before = len(logged())
        self.call(path, body)
        eventually(lambda: len(logged()) >= before + entries)
        return logged()[0]

    def write_note(self, note):
        return self.until_logged("meta_push_out", "/api/note", {"productId": BOX, "note": note})

    def align(self, entries=1):
        return self.until_logged("sync_in", "/api/pool/meta/pull", {}, entries)


@pytest.fixture
def lan():
    made = None
    try:
        made = Lan()
        for _ in range(3):
            made.add_pc()
    except (OSError, subprocess.CalledProcessError) as error:
        pytest.skip(f"this machine cannot make a bridged network of namespaces: {error}")
    else:
        yield made
    finally:
        if made:
            made.close()


@pytest.fixture
def hubs(lan, install):
    """A leader and two members, whose pools hold what the leader has pooled."""
    leader, *members = group = [Hub(pc, install(pc.cable)) for pc in lan.pcs]
    for member in members:
        assert member.call("/api/group/join", {"leaderIp": leader.pc.address, "name": member.pc.cable})["ok"]
    leader.call("/ingest", json.loads((CHECKOUT / "examples/capture.json").read_text()))
    for product in BOX, LAMP:
        leader.until_logged("push_out", "/api/pool/add", {"productId": product}, entries=2)
    return group


def next_second():
    """Changes are stamped to the second, and only a later one wins."""
    time.sleep(1.01 - time.time() % 1)


def test_an_edit_reaches_the_others(hubs):
    _, member, _ = hubs
    assert member.call("/api/group/local")["localIp"] == "10.0.0.2"
    assert member.write_note("好卖")["sent"] == 2
    assert [hub.notes() for hub in hubs] == [{BOX: "好卖", LAMP: ""}] * 3


def test_a_hub_that_was_cut_off_catches_up_and_brings_nothing_back(lan, hubs):
    leader, member, away = hubs
    next_second()
    lan.unplug(away.pc)
    member.write_note("降价")
    member.until_logged("remove_event", "/api/pool/out", {"productId": LAMP})
    away.call("/api/video/add", {"productId": BOX, "videoId": "7400000000000000099"})
    lan.plug_in(away.pc)
    assert away.notes() == {BOX: "", LAMP: ""}

    # The others look first, while it still offers the removed product beside its new video.
    assert leader.align()["missing"] == 1
    member.align(entries=2)
    away.align(entries=2)
    for hub in hubs:
        assert hub.notes() == {BOX: "降价"}
        videos = hub.call("/api/pool/videos", {"productId": BOX})["videos"]
        assert "7400000000000000099" in [video["video_id"] for video in videos]


def test_a_hub_that_was_killed_is_still_a_member_and_catches_up(hubs):
    leader, member, victim = hubs
    victim.process.kill()
    victim.process.wait()
    next_second()
    assert leader.write_note("补货")["err"] == "pc3：目标不可达"
    member.until_logged("remove_event", "/api/pool/out", {"productId": LAMP})

    victim.start()
    victim.align(entries=2)
    assert [hub.notes() for hub in hubs] == [{BOX: "补货"}] * 3


def test_a_video_binned_while_away_is_binned_everywhere_once_the_others_align(lan, hubs):
    leader, member, away = hubs
    video = "7400000000000000001"
    next_second()
    lan.unplug(away.pc)
    assert away.call("/api/video/delete", {"productId": BOX, "videoId": video})["ok"]
    lan.plug_in(away.pc)

    assert leader.align()["missing"] == 1
    member.align(entries=2)
    for hub in hubs:
        pooled = [entry["video_id"] for entry in hub.call("/api/pool/videos", {"productId": BOX})["videos"]]
        binned = [entry["video_id"] for entry in hub.call("/api/video/deleted", {"productId": BOX})["videos"]]
        assert (video in pooled, binned) == (False, [video]), hub.pc.cable
