"""What the end-to-end tests share."""

import json
import os
import re
import shutil
import subprocess
import sys
import time
import urllib.error
import urllib.request
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

CHECKOUT = Path(__file__).resolve().parents[2]
HUB = "http://127.0.0.1:8901"
APP = "http://127.0.0.1:8795"

_direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def fetch(url, data=None, headers=None):
    """The status and the bytes of a GET, or with `data` of a POST."""
    try:
        with _direct.open(urllib.request.Request(url, data, headers or {}), timeout=60) as reply:
            return reply.status, reply.read()
    except urllib.error.HTTPError as refusal:
        return refusal.code, refusal.read()


def call(url, body=None):
    """The JSON answer to a GET, or with a body to a POST."""
    return json.loads(fetch(url, None if body is None else json.dumps(body).encode())[1])


def eventually(condition, limit=30):
    """Polls until the condition gives something true, and returns that."""
    deadline = time.monotonic() + limit
    while not (result := condition()):
        assert time.monotonic() < deadline, "timed out"
        time.sleep(0.02)
    return result


def decodes(file):
    """Whether ffmpeg plays the video to its end without an error."""
    return subprocess.run(["ffmpeg", "-v", "error", "-xerror", "-i", file, "-f", "null", "-"]).returncode == 0


def chromium(*flags):
    """Starts headless Chromium with these flags besides its usual ones; use it in a with block."""
    options = webdriver.ChromeOptions()
    usual = """--headless=new --window-size=1200,900 --disable-dev-shm-usage --no-proxy-server --no-first-run
               --disable-background-networking --disable-component-update --disable-sync --no-pings"""
    for flag in usual.split() + ["--no-sandbox"] * (os.geteuid() == 0) + list(flags):
        options.add_argument(flag)
    options.ignore_local_proxy_environment_variables()
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def interpreters():
    """Debian's Python, and 3.13 where the machine has it."""
    newer = [*Path.home().glob(".pyenv/versions/3.13*/bin/python3"), *filter(None, [shutil.which("python3.13")])]
    return [sys.executable, *map(str, newer[:1])]


def alive(pid):
    try:
        return Path(f"/proc/{pid}/stat").read_text().rpartition(") ")[2][0] not in "ZX"
    except OSError:
        return False


class ScriptedHost:
    """Installs tests/support/scripted_host.py, which explains the behaviours, in an app folder."""

    def __init__(self, folder):
        self.folder = folder
        self.script = {}
        shutil.copy(CHECKOUT / "tests/support/scripted_host.py", folder / "KavriHost.exe")

    def on(self, command, **behaviour):
        self.script[command] = behaviour
        (self.folder / "host-script.new").write_text(json.dumps(self.script))
        (self.folder / "host-script.new").rename(self.folder / "host-script.json")

    def commands(self, name):
        notes = self.folder / "host-commands.jsonl"
        lines = notes.read_text().split("\n")[:-1] if notes.exists() else []
        return [command for command in map(json.loads, lines) if command["cmd"] == name]


class Installation:
    """A copy of the staged install root."""

    def __init__(self, root):
        self.root = root
        self.app_folder = root / "engines/kavri"
        self.processes = []
        shutil.copytree(CHECKOUT / "build/suite", root, dirs_exist_ok=True)

    def launch(self, script, python=sys.executable, **options):
        """Runs a launcher by its relative path; its console goes to `process.console`."""
        console = self.root.parent / f"{self.root.name}-{len(self.processes)}.txt"
        with console.open("w") as out:
            process = subprocess.Popen([python, script], cwd=self.root, stdout=out, stderr=out, **options)
        process.console = console
        self.processes.append(process)
        return process

    def start_hub(self, **options):
        hub = self.launch("app/server.py", **options)
        eventually(lambda: "数据中枢启动 http" in hub.console.read_text() or hub.poll() is not None)
        assert hub.poll() is None, hub.console.read_text()
        return hub

    def start_app(self, **options):
        """The download app, with its address in `url`."""
        app = self.launch("engines/kavri/deskrun.py", **options)
        eventually(lambda: "已启动 http" in app.console.read_text() or app.poll() is not None)
        assert app.poll() is None, app.console.read_text()
        app.url = re.search(r"http://[\d.:]+", app.console.read_text())[0]
        return app

    def kill_all(self):
        for process in self.processes:
            process.kill()
            process.wait()
