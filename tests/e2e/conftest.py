"""The installed suite as real processes on its real ports, in the network that ./run-tests makes."""

import signal
import socket

import pytest

from suite import Installation, chromium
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
    with chromium(f"--host-resolver-rules=MAP {socket.gethostname()} 127.0.0.1") as started:
        yield started
