import json
import signal
import subprocess

import pytest

from suite import HUB, call, eventually, interpreters


@pytest.mark.parametrize("python", interpreters())
@pytest.mark.parametrize("stop", [signal.SIGINT, signal.SIGTERM])
def test_the_hub_serves_and_stops_in_order(suite, python, stop):
    hub = suite.start_hub(python=python)
    version = call(HUB + "/api/version")
    assert (version["server"], version["schema"], version["app"]) == ("tesmar-hub", 31, "0.1.0")
    hub.send_signal(stop)
    assert hub.wait(10) == 0
    assert hub.console.read_text().endswith("数据中枢已停止\n")


@pytest.mark.parametrize("python", interpreters())
@pytest.mark.parametrize("stop", [signal.SIGINT, signal.SIGTERM])
def test_python_threads_run_beside_the_hub_and_do_not_keep_it_from_stopping(suite, python, stop):
    (suite.root / "app/ticking.py").write_text("""if True:
        import threading, time, hubrelay
        def tick():
            while True:
                print("tick", flush=True)
                time.sleep(0.02)
        threading.Thread(target=tick, daemon=True).start()
        hubrelay.main()""")
    hub = suite.launch("app/ticking.py", python=python)
    eventually(lambda: "数据中枢启动 http" in hub.console.read_text())
    ticks = hub.console.read_text().count("tick")
    eventually(lambda: hub.console.read_text().count("tick") > ticks + 5)
    hub.send_signal(stop)
    assert hub.wait(10) == 0
    assert "数据中枢已停止\n" in hub.console.read_text()


def test_a_new_hub_replaces_its_own_installations_and_no_other(install):
    ours, theirs = install("tesmar"), install("tesmar-2")
    first = ours.start_hub()
    second = ours.start_hub()
    assert first.wait(10) == -signal.SIGKILL
    assert f"OCCUPIER pid={first.pid} state=Listen" in second.console.read_text()

    stranger = theirs.launch("app/server.py")
    assert stranger.wait(20) != 0
    assert "Address already in use" in stranger.console.read_text()
    assert second.poll() is None


def test_the_hub_says_which_ad_script_is_in_force(suite):
    (suite.root / "config/qc-script.json").write_text('{"version": "7", "expires_at": "20990101", "sig": "00"}')
    assert "剧本 factory source=factory reason=bad_signature\n" in suite.start_hub().console.read_text()


def test_the_lan_setting_opens_all_interfaces(suite):
    (suite.root / "config/tesmar.json").write_text('{"group": {"lan": true}}')
    assert "http://0.0.0.0:8901" in suite.start_hub().console.read_text()


@pytest.mark.parametrize("python", interpreters())
def test_the_store_module_opens_a_database(suite, python):
    script = """if True:
        import hubstore, json, pathlib
        print(json.dumps([hubstore.Database().version(), hubstore.Database(pathlib.Path("new/x.db")).stats()]))
        hubstore.Database("server.py/x.db")"""
    run = subprocess.run([python, "-c", script], cwd=suite.root / "app", capture_output=True, text=True)
    version, stats = json.loads(run.stdout)
    assert (version, stats["pooled"]) == (31, 0)
    assert (suite.root / "data/tesmar.db").exists()
    assert "RuntimeError: OSError" in run.stderr
