"""The installed suite as real processes on its real ports, in the network that ./run-tests makes."""

import os
import signal
import socket

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.service import Service

from suite import Installation
from video_service import VideoService


def pytest_sessionstart():
    # A background job ignores SIGINT, and a shell that inherits that cannot trap Ctrl+C.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    if [name for _, name in socket.if_nameindex() if name.startswith(("e", "w"))]:
        pytest.exit("These tests need a network of their own: use ./run-tests.", returncode=2)


@pytest.fixture
def install(tmp_path):
    """Makes independent installations, and ends whatever was started from them."""
    made = []

    def make(name="tesmar"):
        made.append(Installation(tmp_path / name))
        return made[-1]

    yield make
    for installation in made:
        installation.kill_all()


@pytest.fixture
def suite(install):
    return install()


@pytest.fixture
def service(suite, tmp_path):
    """Works for the download app of `suite` to fetch."""
    made = VideoService(suite, tmp_path / "service")
    yield made
    made.close()


@pytest.fixture(scope="module")
def browser():
    """Headless Chromium, which finds this machine by its host name too."""
    options = webdriver.ChromeOptions()
    flags = """--headless=new --window-size=1200,900 --disable-dev-shm-usage --no-proxy-server --no-first-run
               --disable-background-networking --disable-component-update --disable-sync --no-pings"""
    for flag in flags.split() + ["--no-sandbox"] * (os.geteuid() == 0):
        options.add_argument(flag)
    options.add_argument(f"--host-resolver-rules=MAP {socket.gethostname()} 127.0.0.1")
    options.ignore_local_proxy_environment_variables()
    with webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options) as chromium:
        yield chromium
