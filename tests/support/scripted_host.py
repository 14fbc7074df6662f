#!/usr/bin/python3 -IS
"""Stands in for the host program, once copied to KavriHost.exe. It reaches nothing outside.

host-script.json in its folder says what to do for "COMMAND WORK_ID", "COMMAND SLOT" or "COMMAND":
    {"chatter": [lines], "helper": true, "wait_for": "a file's name", "exit": 3, "reply": {...}}
Each is optional, and they happen in that order. Commands are noted in host-commands.jsonl, with
the host's pid and that of its helper.
"""

import json
import os
import sys
import time

USUAL_REPLIES = {
    "__ping": {},
    "login": {"ok": True, "loggedIn": True},
    "cookies": {"ok": True, "cookies": [{"name": "sessionid", "value": "secret-session"}]},
    "resolve": {"ok": False, "error": "no such work"},
}


def behaviour_for(command):
    if not os.path.exists("host-script.json"):
        return {}
    with open("host-script.json", encoding="utf-8") as file:
        script = json.load(file)
    name = command["cmd"]
    keys = [f"{name} {command.get('workId')}", f"{name} {command.get('slot')}", name]
    return next((script[key] for key in keys if key in script), {})


def obey(command):
    behaviour = behaviour_for(command)
    for line in behaviour.get("chatter", []):
        print(line, flush=True)
    note = {**command, "pid": os.getpid()}
    if behaviour.get("helper"):
        note["helper"] = os.posix_spawn("/bin/sleep", ["sleep", "60"], {})
    with open("host-commands.jsonl", "a") as notes:
        notes.write(json.dumps(note) + "\n")

    deadline = time.monotonic() + 60
    while not os.path.exists(behaviour.get("wait_for", ".")) and time.monotonic() < deadline:
        time.sleep(0.005)
    if "exit" in behaviour or command["cmd"] == "shutdown":
        sys.exit(behaviour.get("exit", 0))
    print(json.dumps(behaviour.get("reply", USUAL_REPLIES[command["cmd"]])), flush=True)


os.chdir(os.path.dirname(os.path.abspath(__file__)))
for request in sys.stdin:
    obey(json.loads(request))
