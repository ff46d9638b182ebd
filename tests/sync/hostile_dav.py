#!/usr/bin/python3
"""A small address-book server for the CardDAV client's tests: one book at
/book/ held in memory, that misbehaves as told on its command line. It
listens on 127.0.0.1 on a free port, prints the port on its first line and
logs each request ("METHOD PATH AUTH", AUTH being - or the scheme) to the
file given with --log.

  --cards N --card-bytes B   N cards of about B bytes each (a PHOTO of filler)
  --names A.vcf,B.vcf        small cards of these names besides
  --fail-every K             every K-th request is answered 503
  --fail-first K             the first K requests are answered 503
  --reset-every K            every K-th request gets its connection closed, unanswered
  --drip                     every answer comes one byte every half second
  --silent                   requests are read and never answered
  --no-length                listings give no getcontentlength
  --nul-card NAME            card NAME.vcf holds a raw NUL byte
  --zero-ref NAME            card NAME.vcf's NOTE holds "&#0;" in the reply
  --decoded-sync             sync-collection names cards percent-decoded
  --digest                   log-in by Digest (user ana, password pw)
  --no-sync-report           sync-collection is answered 403
  --endless-sync             sync-collection says "more" (507) for ever
"""
import argparse
import hashlib
import http.server
import os
import socket
import socketserver
import sys
import threading
import time
import urllib.parse

A = argparse.ArgumentParser()
A.add_argument("--log", default=os.devnull)
A.add_argument("--cards", type=int, default=0)
A.add_argument("--card-bytes", type=int, default=0)
A.add_argument("--names", default="")
A.add_argument("--fail-every", type=int, default=0)
A.add_argument("--fail-first", type=int, default=0)
A.add_argument("--reset-every", type=int, default=0)
A.add_argument("--drip", action="store_true")
A.add_argument("--silent", action="store_true")
A.add_argument("--no-length", action="store_true")
A.add_argument("--nul-card", default="")
A.add_argument("--zero-ref", default="")
A.add_argument("--decoded-sync", action="store_true")
A.add_argument("--digest", action="store_true")
A.add_argument("--no-sync-report", action="store_true")
A.add_argument("--endless-sync", action="store_true")
ARGS = A.parse_args()

REALM, NONCE = "book", "5e0f1d2c"
LOCK = threading.Lock()
COUNT = [0]
TOKEN = [1]


def card(uid, size=0, note="plain"):
    photo = ""
    if size:
        line = "PHOTO;ENCODING=b;TYPE=JPEG:" + "A" * size
        # Folded as a card folds long lines.
        photo = "\r\n ".join(line[i:i + 74] for i in range(0, len(line), 74)) + "\r\n"
    return ("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%s\r\nFN:%s\r\nNOTE:%s\r\n%sEND:VCARD\r\n"
            % (uid, uid, note, photo))


# name (as stored, decoded) -> [etag, text]
BOOK = {}
for i in range(ARGS.cards):
    BOOK["c%03d.vcf" % i] = ['"1"', card("c%03d" % i, ARGS.card_bytes)]
for n in filter(None, ARGS.names.split(",")):
    BOOK[n] = ['"1"', card(n.split(".")[0])]
if ARGS.nul_card:
    BOOK[ARGS.nul_card + ".vcf"] = ['"1"', card(ARGS.nul_card, note="before\0after")]
if ARGS.zero_ref:
    BOOK[ARGS.zero_ref + ".vcf"] = ['"1"', card(ARGS.zero_ref, note="before@ZERO@after")]


def xml_text(s):
    return (s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace("@ZERO@", "&#0;"))


def href(name, decoded=False):
    return "/book/" + (name if decoded else urllib.parse.quote(name, safe=""))


def md5(s):
    return hashlib.md5(s.encode()).hexdigest()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n).decode("utf-8", "replace") if n else ""

    def answer(self, status, text=b"", headers=()):
        if isinstance(text, str):
            text = text.encode("utf-8")
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(text)))
        self.end_headers()
        if ARGS.drip:
            for b in text:
                self.wfile.write(bytes([b]))
                self.wfile.flush()
                time.sleep(0.5)
        else:
            self.wfile.write(text)

    def authorised(self):
        if not ARGS.digest:
            return True
        a = self.headers.get("Authorization", "")
        if not a.startswith("Digest "):
            return False
        f = {}
        for part in a[7:].split(","):
            k, _, v = part.strip().partition("=")
            f[k] = v.strip('"')
        ha1 = md5("ana:%s:pw" % REALM)
        ha2 = md5("%s:%s" % (self.command, f.get("uri", "")))
        want = md5(":".join([ha1, f.get("nonce", ""), f.get("nc", ""), f.get("cnonce", ""), f.get("qop", ""), ha2]))
        return f.get("response") == want

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def do(self):
        body = self.body()
        auth = self.headers.get("Authorization", "-").split(" ")[0]
        with LOCK:
            COUNT[0] += 1
            n = COUNT[0]
            with open(ARGS.log, "a") as log:
                log.write("%s %s %s\n" % (self.command, self.path, auth))
        if ARGS.reset_every and n % ARGS.reset_every == 0:
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if ARGS.silent:
            time.sleep(3600)
            return
        if (ARGS.fail_first and n <= ARGS.fail_first) or (ARGS.fail_every and n % ARGS.fail_every == 0):
            return self.answer(503, "busy", [("Retry-After", "0")])
        if not self.authorised():
            return self.answer(401, "", [("WWW-Authenticate",
                                          'Digest realm="%s", nonce="%s", qop="auth", algorithm=MD5' % (REALM, NONCE))])
        path = urllib.parse.unquote(self.path)
        if not path.startswith("/book/"):
            return self.answer(404)
        name = path[len("/book/"):]
        if self.command == "PROPFIND":
            return self.propfind(name)
        if self.command == "REPORT":
            if "addressbook-multiget" in body:
                return self.multiget(body)
            return self.sync(body)
        if self.command == "PUT":
            with LOCK:
                have = BOOK.get(name)
                if ("If-None-Match" in self.headers and have) or \
                   ("If-Match" in self.headers and (not have or have[0] != self.headers["If-Match"])):
                    return self.answer(412)
                TOKEN[0] += 1
                tag = '"%d"' % TOKEN[0]
                BOOK[name] = [tag, body]
            return self.answer(201, "", [("ETag", tag)])
        if self.command == "DELETE":
            with LOCK:
                if name not in BOOK:
                    return self.answer(404)
                del BOOK[name]
            return self.answer(204)
        return self.answer(405)

    do_PROPFIND = do_REPORT = do_PUT = do_DELETE = do_GET = do

    def propfind(self, name):
        head = ('<d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav">'
                '<d:response><d:href>/book/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>'
                '<c:addressbook/></d:resourcetype></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>'
                '</d:response>')
        rows = []
        if self.headers.get("Depth") == "1":
            with LOCK:
                items = list(BOOK.items())
            for n, (tag, text) in items:
                length = "" if ARGS.no_length else "<d:getcontentlength>%d</d:getcontentlength>" % len(text)
                rows.append('<d:response><d:href>%s</d:href><d:propstat><d:prop><d:getetag>%s</d:getetag>%s'
                            '</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>'
                            % (href(n), xml_text(tag), length))
        self.answer(207, head + "".join(rows) + "</d:multistatus>", [("Content-Type", "application/xml")])

    def multiget(self, body):
        rows = []
        for h in body.split("<d:href>")[1:]:
            h = h.split("</d:href>")[0]
            n = urllib.parse.unquote(h)[len("/book/"):]
            with LOCK:
                have = BOOK.get(n)
            if not have:
                rows.append("<d:response><d:href>%s</d:href><d:status>HTTP/1.1 404 Not Found</d:status>"
                            "</d:response>" % h)
                continue
            rows.append('<d:response><d:href>%s</d:href><d:propstat><d:prop><d:getetag>%s</d:getetag>'
                        '<c:address-data>%s</c:address-data></d:prop><d:status>HTTP/1.1 200 OK</d:status>'
                        '</d:propstat></d:response>' % (h, xml_text(have[0]), xml_text(have[1])))
        self.answer(207, '<d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav">' +
                    "".join(rows) + "</d:multistatus>", [("Content-Type", "application/xml")])

    def sync(self, body):
        if ARGS.no_sync_report:
            return self.answer(403, "<error xmlns='DAV:'><supported-report/></error>")
        with LOCK:
            items = list(BOOK.items())
            TOKEN[0] += 1
            token = "t%d" % TOKEN[0]
        rows = ['<d:response><d:href>%s</d:href><d:propstat><d:prop><d:getetag>%s</d:getetag></d:prop>'
                '<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>'
                % (xml_text(href(n, ARGS.decoded_sync)), xml_text(t)) for n, (t, _) in items]
        if ARGS.endless_sync:
            rows = ['<d:response><d:href>/book/%s-%d.vcf</d:href><d:propstat><d:prop><d:getetag>"1"</d:getetag>'
                    '</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>' % (token, i)
                    for i in range(1000)]
            rows.append("<d:response><d:href>/book/</d:href><d:status>HTTP/1.1 507 Insufficient Storage"
                        "</d:status></d:response>")
        self.answer(207, '<d:multistatus xmlns:d="DAV:">' + "".join(rows) +
                    "<d:sync-token>%s</d:sync-token></d:multistatus>" % token,
                    [("Content-Type", "application/xml")])


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


srv = Server(("127.0.0.1", 0), Handler)
print(srv.server_address[1], flush=True)
srv.serve_forever()
