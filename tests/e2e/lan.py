"""A LAN of PCs, each a network namespace, on a bridge inside the tests' own network."""

import ctypes
import os
import subprocess
import threading
from concurrent.futures import ThreadPoolExecutor

from suite import HUB, call

CLONE_NEWNET = 0x40000000
BRIDGE = "lan"


def ip(command):
    subprocess.run(["ip", *command.split()], check=True, capture_output=True)


def _enter_new_network():
    if ctypes.CDLL(None, use_errno=True).unshare(CLONE_NEWNET) != 0:
        raise OSError(ctypes.get_errno(), os.strerror(ctypes.get_errno()))
    return threading.get_native_id()


class Pc:
    """Its namespace has no name. It is that of one thread and of whatever that starts, and goes with them."""

    def __init__(self, number):
        self.address = f"10.0.0.{number}"
        self.cable = f"pc{number}"
        self._thread = ThreadPoolExecutor(1)
        ip(f"link add {self.cable} type veth peer name eth0 netns {self.run(_enter_new_network)}")
        ip(f"link set {self.cable} master {BRIDGE} up")
        for command in ("link set lo up", f"addr add {self.address}/24 dev eth0", "link set eth0 up", "route add default dev eth0"):
            self.run(ip, command)

    def run(self, work, *arguments):
        return self._thread.submit(work, *arguments).result()

    def call(self, path, body=None):
        """As the user of this PC."""
        return self.run(call, HUB + path, body)

    def close(self):
        self._thread.shutdown()


class Lan:
    def __init__(self):
        self.pcs = []
        ip(f"link add {BRIDGE} up type bridge")

    def add_pc(self):
        self.pcs.append(Pc(len(self.pcs) + 1))
        return self.pcs[-1]

    def unplug(self, pc):
        """The others' calls to it fail at once, so that no time-out has to run out."""
        ip(f"link set {pc.cable} nomaster")
        self._others_routes("add", pc)

    def plug_in(self, pc):
        ip(f"link set {pc.cable} master {BRIDGE}")
        self._others_routes("del", pc)

    def _others_routes(self, verb, pc):
        for other in self.pcs:
            if other is not pc:
                other.run(ip, f"route {verb} unreachable {pc.address}")

    def close(self):
        for pc in self.pcs:
            ip(f"link del {pc.cable}")
            pc.close()
        ip(f"link del {BRIDGE}")
