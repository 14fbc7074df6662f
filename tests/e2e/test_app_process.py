import json
import os
import signal
import socket
import subprocess
import sys

import pytest

from suite import APP, CHECKOUT, HUB, ScriptedHost, alive, call, eventually, interpreters


def log_in(app, host):
    """Leaves a host running, with a helper process of its own; gives both pids."""
    host.on("login", helper=True)
    call(app.url + "/api/login", {})
    eventually(lambda: call(app.url + "/api/state")["slots"][0]["loggedIn"])
    return [host.commands("login")[-1][key] for key in ("pid", "helper")]


@pytest.mark.parametrize("python", interpreters())
def test_quitting_ends_the_host_and_keeps_the_login(suite, python):
    host = ScriptedHost(suite.app_folder)
    app = suite.start_app(python=python)
    record = suite.app_folder / "instance.json"
    assert record.read_text() == f'{{"pid": {app.pid}, "port": 8795}}'
    assert (suite.app_folder / "KavriHost.exe.known").exists()
    pids = log_in(app, host)

    assert call(APP + "/api/shutdown", {}) == {"ok": True, "message": "正在退出"}
    assert app.wait(20) == 0
    assert host.commands("shutdown")[-1]["pid"] == pids[0]
    eventually(lambda: not any(map(alive, pids)))
    assert not record.exists()
    assert call(suite.start_app().url + "/api/state")["slots"][0]["loggedIn"]


def test_a_new_app_replaces_its_own_installations_and_no_other(install):
    ours, theirs = install("tesmar"), install("tesmar-2")
    first, neighbour = ours.start_app(), theirs.start_app()
    assert neighbour.url == "http://127.0.0.1:8796"
    our_pids = log_in(first, ScriptedHost(ours.app_folder))
    their_pids = log_in(neighbour, ScriptedHost(theirs.app_folder))

    second = ours.start_app()
    assert (first.wait(10), second.url) == (-signal.SIGKILL, APP)
    assert "旧实例已接管退出" in [line["msg"] for line in call(APP + "/api/state")["logs"]]
    assert not any(map(alive, our_pids))
    assert all(map(alive, [neighbour.pid, *their_pids]))
    neighbour.terminate()
    assert neighbour.wait(20) == 0


def test_without_a_free_port_the_app_says_so(suite):
    taken = [socket.create_server(("127.0.0.1", port)) for port in range(8795, 8806)]
    app = suite.launch("engines/kavri/deskrun.py")
    assert app.wait(20) == 1
    assert "Address already in use" in app.console.read_text()
    taken.pop().close()
    assert suite.start_app().url == "http://127.0.0.1:8805"
    for listener in taken:
        listener.close()


def signed_script(folder, document):
    """The key in hex and the document with its signature, both made by the openssl program."""

    def openssl(*words):
        return subprocess.run(["openssl", *words], cwd=folder, capture_output=True, check=True).stdout

    (folder / "message").write_text(json.dumps(document, sort_keys=True, ensure_ascii=False))
    openssl("genpkey", "-algorithm", "ed25519", "-out", "key.pem")
    signature = openssl("pkeyutl", "-sign", "-rawin", "-inkey", "key.pem", "-in", "message")
    key = openssl("pkey", "-in", "key.pem", "-pubout", "-outform", "DER")[-32:]
    return key.hex(), {**document, "sig": signature.hex()}


@pytest.mark.parametrize("python", interpreters())
def test_the_key_from_the_environment_serves_the_modules_and_the_app(suite, tmp_path, python):
    key, script = signed_script(tmp_path, {"version": "秋", "expires_at": "29990101", "policy": {"tcStreakWarn": 7}})
    (suite.app_folder / "script.json").write_text(json.dumps(script))
    environment = {**os.environ, "TESMAR_SCRIPT_PUBKEY": key}
    checks = f"""if True:
        import rulefeed, sigcheck
        sigcheck._selftest()
        key, signature = bytes.fromhex("{key}"), bytes.fromhex("{script['sig']}")
        assert sigcheck.verify(key, open({str(tmp_path / "message")!r}, "rb").read(), signature) is True
        assert sigcheck.verify(key, b"", signature) is sigcheck.verify(key, None, "text") is False
        values, report = rulefeed.load("script.json", pubkey_hex=rulefeed.SCRIPT_PUBKEY)
        assert (values["policy"]["tcStreakWarn"], report["version"]) == (7, "秋")
        values, report = rulefeed.load("script.json", key.hex(), now=1e11)
        assert (values, report["reason"]) == (rulefeed.FACTORY, "expired")
        assert rulefeed.fetch_script("http://127.0.0.1:9/", timeout=1) is None"""
    run = subprocess.run([python, "-c", checks], cwd=suite.app_folder, env=environment, capture_output=True, text=True)
    assert (run.stderr, run.stdout) == ("", "ed25519 selftest ok: RFC8032 向量 + 防篡改 + 畸形输入 全过\n")

    app = suite.start_app(python=python, env=environment)
    assert call(app.url + "/api/state")["logs"][0]["msg"] == "剧本 秋 source=script"


@pytest.fixture
def serve(suite):
    """Starts what ./run ends in, as a terminal would: in a process group of its own."""
    started = []

    def start():
        started.append(suite.launch(suite.root, python=CHECKOUT / "tools/serve", start_new_session=True))
        return started[-1]

    yield start
    for run in started:
        run.terminate()
        run.wait(30)


def assert_nothing_left(run):
    with pytest.raises(ProcessLookupError):
        os.killpg(run.pid, 0)


def test_run_prints_the_real_address_and_ctrl_c_stops_both(suite, serve):
    with socket.create_server(("127.0.0.1", 8795)):
        run = serve()
        eventually(lambda: "download app  http://127.0.0.1:8796/" in run.console.read_text())
        eventually(lambda: f"8795 is held by pid {os.getpid()}, {sys.executable} " in run.console.read_text())
        assert "the download app at 8795 alone" in run.console.read_text()
    os.killpg(run.pid, signal.SIGINT)
    assert run.wait(20) == 0
    assert run.console.read_text().endswith("数据中枢已停止\n")
    assert not (suite.app_folder / "instance.json").exists()
    assert_nothing_left(run)


def test_the_hub_outlives_an_app_that_the_user_quits(serve):
    run = serve()
    eventually(lambda: "download app  " + APP in run.console.read_text())
    assert "8795 alone" not in run.console.read_text()
    call(APP + "/api/shutdown", {})
    eventually(lambda: "The hub is still running" in run.console.read_text())
    assert call(HUB + "/api/version")["server"] == "tesmar-hub"
    run.terminate()
    assert run.wait(20) == 0
    assert_nothing_left(run)


@pytest.mark.parametrize("launcher", ["app/server.py", "engines/kavri/deskrun.py"])
def test_run_fails_and_leaves_nothing_when_a_process_does_not_start(suite, serve, launcher):
    (suite.root / launcher).write_text("raise SystemExit(1)")
    run = serve()
    assert run.wait(20) == 1
    assert f"{launcher} did not start" in run.console.read_text()
    assert_nothing_left(run)


@pytest.mark.parametrize("launcher", ["app/server.py", "engines/kavri/deskrun.py"])
def test_a_launcher_says_what_it_takes_and_starts_nothing_for_it(suite, launcher):
    before = sorted(suite.root.rglob("*"))
    for words, status, says in [(["--help"], 0, "./run starts the hub and the download app together"),
                                (["-h"], 0, "takes no arguments"),
                                (["--root", "x"], 2, "unrecognized arguments: --root x"),
                                (["x"], 2, "usage: ")]:
        run = subprocess.run([sys.executable, launcher, *words], cwd=suite.root, capture_output=True, text=True,
                             timeout=20)
        assert (run.returncode, says in run.stdout + run.stderr) == (status, True), run
    assert sorted(suite.root.rglob("*")) == before
