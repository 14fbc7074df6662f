"""Numbered requests that change a hub, and the checks of what they left in its files."""

import gzip
import json
import random
import sqlite3
import time
from contextlib import closing

from suite import CHECKOUT, HUB, fetch

PRODUCTS, VIDEOS = 10, 3  # of a capture, and of each product


def rows(suite, query, *values, database="tesmar.db"):
    with closing(sqlite3.connect(f"file:{suite.root / 'data' / database}?mode=rw", uri=True)) as sql:
        return sql.execute(query, values).fetchall()


def count(suite, table, column, pattern, **where):
    return rows(suite, f"SELECT count(*) FROM {table} WHERE {column} LIKE ?", pattern, **where)[0][0]


def assert_databases_sound(suite):
    for database in "tesmar.db", "qc-hist.db":
        assert rows(suite, "PRAGMA integrity_check", database=database) == [("ok",)]


def archived(suite):
    """The page paths of all captures in the archive, which must decompress."""
    lines = b"".join(gzip.decompress(file.read_bytes()) for file in (suite.root / "logs/raw").iterdir())
    return {json.loads(line)["pagePath"] for line in lines.splitlines()}


def post(path, body):
    status, reply = fetch(HUB + path, body if isinstance(body, bytes) else json.dumps(body).encode())
    return {"status": status, **json.loads(reply)}


def example(name):
    return json.loads((CHECKOUT / "examples" / name).read_text().replace("TODAY", time.strftime("%Y-%m-%d")))


class ProductCapture:
    """Like the others: `send` makes request n, and `stored` gives `whole` or only zeros."""

    whole = PRODUCTS, PRODUCTS * VIDEOS

    def send(self, n):
        listed = [
            {
                "product_info": {"id": f"31{n:015}{p:02}", "name": "箱"},
                "video_list": [{"video_id": f"71{n:014}{p:02}{v}"} for v in range(VIDEOS)],
            }
            for p in range(PRODUCTS)
        ]
        # The noise makes the archive's write a long one.
        body = {"data": {"data_result": listed}, "noise": random.Random(n).randbytes(50_000).hex()}
        return post("/ingest", {**example("capture.json"), "pagePath": f"ProductCapture{n}", "body": body})

    def stored(self, suite, n):
        return tuple(count(suite, table, "product_id", f"31{n:015}__") for table in ("products", "videos"))


class AdCapture:
    whole = 3, 3  # two plans and the account

    def send(self, n):
        return post("/ingest", {**example("ad-capture.json"), "pagePath": f"AdCapture{n}", "shopId": f"S{n}"})

    def stored(self, suite, n):
        # The history is written first, so it alone may hold a capture that was never answered.
        days = count(suite, "qc_daily", "shop_id", f"S{n}")
        return days, days and count(suite, "qc_hist", "shop_id", f"S{n}", database="qc-hist.db")


class RecordPush:
    whole = 1, 1, VIDEOS

    def send(self, n):
        videos = [{"video_id": f"72{n:016}{v}"} for v in range(VIDEOS)]
        return post("/api/group/push", {"product": {"product_id": f"32{n:017}"}, "meta": {"note": "好"}, "videos": videos})

    def stored(self, suite, n):
        return tuple(count(suite, table, "product_id", f"32{n:017}") for table in ("products", "product_meta", "pool_videos"))


class FilePush:
    whole = (1,)
    content = random.Random(0).randbytes(1_000_000)

    def send(self, n):
        product, video = "3300000000000000000", f"73{n:017}"
        post("/api/group/push", {"product": {"product_id": product}, "videos": [{"video_id": video}]})
        return post(f"/api/group/push/file?productId={product}&videoId={video}&name={n}.mp4", self.content)

    def stored(self, suite, n):
        files = list(suite.root.glob(f"pools/*/*/{n}.mp4"))
        assert all(file.read_bytes() == self.content for file in files)
        named = rows(suite, "SELECT file_path FROM pool_videos WHERE video_id=? AND file_path!=''", f"73{n:017}")
        assert {path for path, in named} <= set(map(str, files))
        return (len(named),)
