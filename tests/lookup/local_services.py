#!/usr/bin/env python3
"""Stands in for the MusicBrainz web service and the Cover Art Archive on
127.0.0.1, for tests. Answers are written from the services' public
documentation (a disc ID lookup's JSON, the archive's redirect to a
picture), never copied from them.

  local_services.py PLAN LOG PORTFILE

PLAN is a JSON file read at every request: {"<disc id>": {"kind": K,
"releases": [...]}, ...} ("*" for any other disc) where K says how the
disc's lookup is answered:
  known      200 with the releases given (see Release below)
  unknown    404, as the service answers a disc ID it does not know
  malformed  200, application/json, a body that is not JSON
  huge       200, application/json, a body of 6 MB
  html       200, text/html
  busy       503 with Retry-After: 2
  silent     never answers (the connection is held open)
A release's cover is answered per its "cover" field: "jpeg" (a redirect
to a small JPEG), "none" (404), "html" (200 text/html) or "silent".
Every request is appended to LOG as one line: "<seconds> <path> <User-Agent>".
The bound port is written to PORTFILE once the server listens.
"""

import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PLAN, LOG, PORTFILE = sys.argv[1:4]
LOCK = threading.Lock()
# The smallest JPEG start a reader checks for, then filler: the player only
# keeps the file; it does not draw it.
JPEG = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + b"\x00" * 200 + b"\xff\xd9"


def plan():
    with open(PLAN, encoding="utf-8") as f:
        return json.load(f)


def credit(name):
    return [{"name": name, "joinphrase": "",
             "artist": {"id": "00000000-0000-4000-8000-00000000a001", "name": name, "sort-name": name}}]


def release(disc_id, entry):
    """A release in the web service's JSON, with one medium per disc."""
    media = []
    for position, disc in enumerate(entry.get("media", [disc_id]), start=1):
        tracks = [{"id": "00000000-0000-4000-8000-%012d" % n, "position": n, "number": str(n),
                   "title": title, "length": 3000,
                   "artist-credit": credit(entry.get("track_artist", entry["artist"])),
                   "recording": {"id": "00000000-0000-4000-9000-%012d" % n, "title": title, "length": 3000}}
                  for n, title in enumerate(entry.get("tracks", []), start=1)]
        media.append({"position": position, "format": "CD", "track-count": len(tracks),
                      "discs": [{"id": disc, "sectors": 0, "offset-count": len(tracks), "offsets": []}],
                      "tracks": tracks})
    return {"id": entry["id"], "title": entry["title"], "status": "Official",
            "artist-credit": credit(entry["artist"]), "media": media}


class Services(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", kind="application/json", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def hold(self):
        # A server that never answers: keep the connection until the client
        # gives up (or the test ends the server).
        time.sleep(3600)

    def do_GET(self):
        with LOCK, open(LOG, "a", encoding="utf-8") as log:
            log.write("%.3f %s %s\n" % (time.time(), self.path, self.headers.get("User-Agent", "")))
        path = self.path.split("?")[0]
        discs = plan()
        if path.startswith("/ws/2/discid/"):
            return self.disc(discs, path[len("/ws/2/discid/"):])
        if path.startswith("/release/") and path.endswith("/front-250"):
            return self.cover(discs, path.split("/")[2])
        if path.startswith("/images/"):
            return self.answer(200, JPEG, "image/jpeg")
        return self.answer(404, b'{"error": "Not Found"}')

    def disc(self, discs, disc_id):
        entry = discs.get(disc_id) or discs.get("*") or {"kind": "unknown"}
        kind = entry["kind"]
        if kind == "known":
            body = {"id": disc_id, "sectors": 0, "offset-count": 0, "offsets": [],
                    "releases": [release(disc_id, r) for r in entry["releases"]]}
            return self.answer(200, json.dumps(body).encode())
        if kind == "unknown":
            return self.answer(404, b'{"error": "Not Found", "help": "For usage, please see: https://musicbrainz.org/development/mmd"}')
        if kind == "malformed":
            return self.answer(200, b'{"releases": [{"id": ')
        if kind == "huge":
            return self.answer(200, b'{"releases": [' + b" " * (6 << 20) + b"]}")
        if kind == "html":
            return self.answer(200, b"<html>maintenance</html>", "text/html")
        if kind == "busy":
            return self.answer(503, b'{"error": "busy"}', headers=[("Retry-After", "2")])
        if kind == "silent":
            return self.hold()
        return self.answer(500, b"")

    def cover(self, discs, release_id):
        kind = "none"
        for entry in discs.values():
            for r in entry.get("releases", []):
                if r["id"] == release_id:
                    kind = r.get("cover", "none")
        if kind == "jpeg":
            return self.answer(307, b"", "text/plain", [("Location", "/images/%s-250.jpg" % release_id)])
        if kind == "html":
            return self.answer(200, b"<html>no</html>", "text/html")
        if kind == "silent":
            return self.hold()
        return self.answer(404, b"Not Found", "text/plain")


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that gives up mid-answer (a capped body, a timeout) is
        # what the tests are about, not a fault of the server.
        if not isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            super().handle_error(request, client_address)


server = Server(("127.0.0.1", 0), Services)
with open(PORTFILE + ".new", "w", encoding="utf-8") as f:
    f.write(str(server.server_address[1]))
os.rename(PORTFILE + ".new", PORTFILE)
server.serve_forever()
