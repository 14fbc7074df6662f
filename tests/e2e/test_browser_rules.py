"""What Chromium lets the suite's own pages do, and pages of another site."""

import base64
import socket
import ssl
import subprocess
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import pytest
from selenium.webdriver.common.by import By

from suite import APP, CHECKOUT, HUB, call, chromium, eventually

# The installation places the hub's pages; this one stands in for them.
HUB_PAGE = "<!doctype html><title>hub</title><p id=hub>hub</p>"

PIXEL = base64.b64decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==")

# The status of a call from the page that is open, with the page's own origin: a GET without a body.
CALL_STATUS = """
const [path, body, done] = arguments;
fetch(path, body === null ? {} : {method: "POST", body})
  .then(reply => done(reply.status), error => done(String(error)));
"""

# A name of this machine that the Host check admits but Chromium does not trust: it tells such a
# name neither the Origin of a GET nor the site that asked.
BY_NAME = f"http://{socket.gethostname()}"


def serve_page(address, page, tls=None):
    """Serves what `page` holds under "html" at every path, until the server is shut down."""

    class Handler(BaseHTTPRequestHandler):
        def do_GET(self):
            body = page["html"].encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *_):
            pass

    server = ThreadingHTTPServer(address, Handler)
    if tls:
        server.socket = tls.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


@pytest.fixture
def other_site():
    """Serves one page from 127.0.0.2, another site than 127.0.0.1 for the browser; gives its address."""
    page = {}
    server = serve_page(("127.0.0.2", 0), page)

    def serve(html):
        page["html"] = html
        return f"http://127.0.0.2:{server.server_port}/"

    yield serve
    server.shutdown()
    server.server_close()


@pytest.fixture
def started(suite):
    (suite.root / "app/ui/index.html").write_text(HUB_PAGE)
    suite.start_hub()
    suite.start_app()
    return suite


def test_the_own_pages_call_their_server_by_each_of_its_names(started, browser):
    calls = [(8901, "/api/stats", None), (8901, "/api/pool/list", None), (8901, "/api/check", '{"ids": ["1"]}'),
             (8795, "/api/state", None), (8795, "/api/set_adapt", '{"enabled": true}')]
    for name in ["127.0.0.1", "localhost", socket.gethostname()]:
        for port, path, body in calls:
            browser.get(f"http://{name}:{port}/")
            if port == 8901:
                assert browser.find_element(By.ID, "hub").text == "hub"
            assert browser.execute_async_script(CALL_STATUS, path, body) == 200, (name, path)


def test_no_other_site_frames_a_page(started, browser, other_site):
    frames = "".join(f'<iframe src="{url}/" onload="window.loaded++"></iframe>' for url in [HUB, APP])
    browser.get(other_site(f"<script>window.loaded = 0</script>{frames}"))
    eventually(lambda: browser.execute_script("return window.loaded") == 2)
    for index, url in enumerate([HUB, APP]):
        browser.switch_to.frame(index)
        assert browser.find_elements(By.CSS_SELECTOR, "#hub, #adapt") == [], url
        browser.switch_to.default_content()


def test_another_site_shows_a_picture_but_runs_no_lookup(started, browser, other_site):
    (started.root / "data/products").mkdir(parents=True, exist_ok=True)
    (started.root / "data/products/1.png").write_bytes(PIXEL)
    images = "".join(
        f'<img src="{hub}{path}" onload="window.done++" onerror="window.done++">'
        for hub in [HUB, f"{BY_NAME}:8901"]
        for path in ["/files/products/1.png", "/api/refex/pending?productId=7001&win=7"]
    )
    browser.get(other_site(f"<script>window.done = 0</script>{images}"))
    eventually(lambda: browser.execute_script("return window.done") == 4)
    assert browser.execute_script("return [...document.images].map(image => image.naturalWidth)") == [1, 0, 1, 0]
    logged = lambda: "".join(log.read_text() for log in (started.root / "logs").glob("*.log"))
    assert "refex/pending" not in logged()

    # A link that sends no Referer, as a page may ask: the page opens, the lookup does not run.
    for path, shown in [("/", "hub"), ("/api/refex/pending?productId=7001&win=7", "仅限本机调用")]:
        browser.get(other_site(f'<a id=go rel=noreferrer href="{BY_NAME}:8901{path}">go</a>'))
        browser.find_element(By.ID, "go").click()
        eventually(lambda: shown in browser.find_element(By.TAG_NAME, "body").text)
    assert "refex/pending" not in logged()


ANALYTICS = "compass.jinritemai.com"

# What the browser hook does on the analytics page: posts a capture, then asks what the pool holds.
HOOK_CALLS = """
const [capture, done] = arguments;
const asJson = {"Content-Type": "application/json"};
fetch("http://127.0.0.1:8901/ingest", {method: "POST", headers: asJson, body: capture})
  .then(reply => reply.json())
  .then(ingested => fetch("http://127.0.0.1:8901/api/check", {method: "POST", body: '{"ids": ["1"]}'})
    .then(reply => reply.json()).then(checked => done([ingested.ok, checked.ok])))
  .catch(error => done(String(error)));
"""


@pytest.fixture
def analytics_site(tmp_path):
    """A page served as https://compass.jinritemai.com, and a browser that finds it on 127.0.0.3."""
    key, cert = tmp_path / "key.pem", tmp_path / "cert.pem"
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-days", "1", "-subj", f"/CN={ANALYTICS}", "-addext", f"subjectAltName=DNS:{ANALYTICS}",
         "-keyout", key, "-out", cert],
        check=True, capture_output=True)

    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(cert, key)
    server = serve_page(("127.0.0.3", 443), {"html": "<!doctype html><title>analytics</title>"}, tls)
    with chromium(f"--host-resolver-rules=MAP {ANALYTICS} 127.0.0.3", "--ignore-certificate-errors") as browser:
        yield browser
    server.shutdown()
    server.server_close()


def test_the_analytics_page_still_reaches_the_hub(suite, analytics_site):
    suite.start_hub()
    analytics_site.get(f"https://{ANALYTICS}/")
    capture = (CHECKOUT / "examples/capture.json").read_text()
    assert analytics_site.execute_async_script(HOOK_CALLS, capture) == [True, True]
    assert call(HUB + "/api/products")["total"] == 2
