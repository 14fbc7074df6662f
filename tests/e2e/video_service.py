"""The video service as an installed download app meets it: its host program and its media hosts."""

import os
import subprocess
import sys

from suite import CHECKOUT, ScriptedHost, call, eventually

MEDIA = "https://v1.douyinvod.com"


class VideoService:
    """tests/support/media_server.py explains how a query makes a media host misbehave."""

    def __init__(self, installation, folder):
        self.installation = installation
        self.host = ScriptedHost(installation.app_folder)
        self.files = folder / "files"
        self.requests = folder / "requests.jsonl"
        self.files.mkdir(parents=True)
        self.server = subprocess.Popen(
            [sys.executable, CHECKOUT / "tests/support/media_server.py", folder],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
        )
        self.environment = {
            **os.environ,
            "https_proxy": f"http://127.0.0.1:{int(self.server.stdout.readline())}",
            "no_proxy": "localhost",
            "SSL_CERT_FILE": str(folder / "ca.pem"),
        }

    def start_app(self):
        """The download app, reaching this service and with a slot logged in."""
        app = self.installation.start_app(env=self.environment)
        call(app.url + "/api/login", {})
        eventually(lambda: call(app.url + "/api/state")["slots"][0]["loggedIn"])
        return app

    def offer(self, work_id, title="猫粮", size="720x1280", query="", original_query=None, sound=True, music=None,
              faststart=False, tail=b"", **behaviour):
        """Makes a clip and has the host offer it as the work's original and only transcode.

        Gives the clip. The default size needs no adaptation; `behaviour` goes to the host. The
        original's address has `original_query` when given, else `query`. With `music`, the work has
        a separate track of sound alone, whose address has that query. `tail` is written after the
        clip's last box.
        """
        clip = self.files / f"{work_id}.mp4"
        sources = f"-f lavfi -i testsrc2=rate=10:size={size}" + " -f lavfi -i sine" * sound
        index_first = " -movflags +faststart" * faststart
        subprocess.run([*f"ffmpeg -v error -y {sources} -t 0.4 -preset ultrafast{index_first}".split(), clip], check=True)
        with clip.open("ab") as end:
            end.write(tail)
        transcode = {"url_list": [f"{MEDIA}/{clip.name}?{query}"], "data_size": clip.stat().st_size}
        detail = {"aweme_id": work_id, "desc": title, "video": {"duration": 400, "bit_rate": [{"play_addr": transcode}]}}
        if music is not None:
            song = self.files / f"{work_id}_song.mp4"
            subprocess.run([*"ffmpeg -v error -y -f lavfi -i sine -t 0.4".split(), song], check=True)
            detail["music"] = {"play_url": {"url_list": [f"{MEDIA}/{song.name}?{music}"]}}
        original = query if original_query is None else original_query
        reply = {"ok": True, "detail": detail, "originalUrl": f"{MEDIA}/tos-cn-v-0015/{clip.name}?{original}"}
        self.host.on(f"resolve {work_id}", reply=reply, **behaviour)
        return clip

    def asked_for(self, name):
        """Whether a request has named that file."""
        return self.requests.is_file() and f"/{name}" in self.requests.read_text()

    def close(self):
        self.server.communicate()
