"""Stands in for the video service's hosts: media_server.py FOLDER

It poses as an HTTPS proxy on a free loopback port, which it prints, and answers for every host
itself, so that addresses keep their real form. A client needs `https_proxy` set to that port and
`SSL_CERT_FILE` to FOLDER/ca.pem. Hosts named "untrusted.*" have a certificate that is not trusted.

An address gives the file in FOLDER/files that its last path segment names. Each request is appended
to FOLDER/requests.jsonl. The query makes the server misbehave:

  to=URL          redirect there; without a Location when URL is empty
  loop            redirect to itself
  status=N        send an error page with that status
  omit=A,B        leave out these headers
  ranges=no       ignore Range
  ranges=open     answer each range up to the end of the file
  cut=N           close the connection after N bytes of a body
  only=N          serve the first N bytes as if they were the whole file, as an edge that holds a
                  part of it; only=half serves the first half
  repeat          send the body over and over until the client goes
  stall=N         after N bytes of a body, wait until the client goes
  from=N          cut and stall only ranges that begin at byte N or later
  after=N&then=T  from request N+1 for this address on, answer as for the path and query T
"""

import collections
import hashlib
import http.server
import json
import socketserver
import ssl
import subprocess
import sys
import threading
import urllib.parse
from pathlib import Path

FOLDER = Path(sys.argv[1])
ERROR_PAGE = b"<html><body>Something went wrong.</body></html>"

lock = threading.Lock()  # guards the two below and the request log
contexts = {}
asked = collections.Counter()


def openssl(command):
    subprocess.run(["openssl", *command.split()], cwd=FOLDER, check=True, capture_output=True)


def context_for(host):
    with lock:
        if host not in contexts:
            signer = "" if host.startswith("untrusted.") else "-CA ca.pem -CAkey key.pem"
            openssl(f"req -x509 -key key.pem {signer} -subj /CN=leaf -addext subjectAltName=DNS:{host} -out leaf.pem")
            contexts[host] = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            contexts[host].load_cert_chain(FOLDER / "leaf.pem", FOLDER / "key.pem")
        return contexts[host]


def name_and_faults(target):
    """Counts the request, and follows `then` as far as the counts say."""
    parts = urllib.parse.urlsplit(target)
    faults = dict(urllib.parse.parse_qsl(parts.query, keep_blank_values=True))
    asked[target] += 1
    if "after" in faults and asked[target] > int(faults["after"]):
        return name_and_faults(faults["then"])
    return parts.path.rpartition("/")[2], faults


class Host(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with lock, (FOLDER / "requests.jsonl").open("a") as log:
            print(json.dumps({"target": self.path, **self.headers}), file=log)
            name, self.faults = name_and_faults(self.path)
        file = FOLDER / "files" / name
        if "to" in self.faults:
            self.answer(302, {"Location": self.faults["to"]} if self.faults["to"] else {}, b"")
        elif "loop" in self.faults:
            self.answer(302, {"Location": self.path}, b"")
        elif "status" in self.faults or not file.is_file():
            self.answer(int(self.faults.get("status", 404)), {}, ERROR_PAGE)
        else:
            content = file.read_bytes()
            only = self.faults.get("only", len(content))
            self.send_file(content[: len(content) // 2 if only == "half" else int(only)])

    def send_file(self, content):
        headers = {"ETag": f'"{hashlib.sha1(content).hexdigest()}"'}
        if "Range" not in self.headers or self.faults.get("ranges") == "no":
            return self.answer(200, headers, content)
        first, last = map(int, self.headers["Range"].removeprefix("bytes=").split("-"))
        if self.faults.get("ranges") == "open":
            last = len(content) - 1
        body = content[first : last + 1]
        headers["Content-Range"] = f"bytes {first}-{first + len(body) - 1}/{len(content)}"
        self.answer(206, headers, body, first)

    def answer(self, status, headers, body, offset=0):
        self.send_response(status)
        for name, value in {**headers, "Content-Length": len(body)}.items():
            if name not in self.faults.get("omit", ""):
                self.send_header(name, value)
        self.end_headers()
        faults = self.faults if offset >= int(self.faults.get("from", 0)) else {}
        self.wfile.write(body[: int(faults.get("cut", faults.get("stall", len(body))))])
        if "stall" in faults:
            self.rfile.read()
        if "repeat" in faults and body:
            block = body * (1 + (1 << 20) // len(body))
            try:
                while True:
                    self.wfile.write(block)
            except OSError:
                pass

    def log_message(self, *_):
        pass


class Proxy(http.server.BaseHTTPRequestHandler):
    def do_CONNECT(self):
        context = context_for(self.path.partition(":")[0])
        self.wfile.write(b"HTTP/1.0 200 OK\r\n\r\n")
        try:
            with context.wrap_socket(self.connection, server_side=True) as tunnel:
                Host(tunnel, self.client_address, self.server)
                tunnel.unwrap()
        except OSError:
            pass  # the client has seen enough, or refused the certificate


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    request_queue_size = 64


openssl("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=ca -keyout key.pem -out ca.pem")
server = Server(("127.0.0.1", 0), Proxy)
threading.Thread(target=server.serve_forever, daemon=True).start()
print(server.server_address[1], flush=True)
sys.stdin.read()  # ends with whoever started it
