#!/usr/bin/env python3
"""Local HTTPS stand-in of the Kesto recognition service, for tests only.

Started by the test harness; prints one JSON line {"port", "ca_file", "workdir"} on stdout once
it listens on 127.0.0.1, and exits when its stdin closes (so it never outlives the test that
started it). See README.md in this folder for the admin interface under /__standin/.
"""

import argparse
import hashlib
import hmac
import json
import os
import select
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

TOKEN_PATH = "/oauth/2.0/token"
SERVICE_SCOPE = "lumo_all_scope"
ADMIN_PREFIX = "/__standin/"

RECOGNITION_PATHS = frozenset(
    "/rest/2.0/ocr/v1/" + name
    for name in (
        "general_basic accurate_basic general accurate general_enhanced webimage idcard "
        "bankcard driving_license vehicle_license license_plate business_license receipt "
        "train_ticket taxi_receipt form vin_code quota_invoice household_register "
        "HK_Macau_exitentrypermit taiwan_exitentrypermit birth_certificate vehicle_invoice "
        "vehicle_certificate invoice air_ticket insurance_documents vat_invoice qrcode numbers "
        "lottery passport business_card handwriting"
    ).split()
) | {
    "/rest/2.0/solution/v1/form_ocr/request",
    "/rest/2.0/solution/v1/form_ocr/get_request_result",
    "/rest/2.0/solution/v1/tezra/recognise",
    "/rpc/2.0/feedback/v1/report",
}

FAULTS = (
    "hang",
    "stall_after_headers",
    "trickle",
    "reset",
    "non_json",
    "html_502",
    "large",
    "long_header",
    "cut_short",
)

# Error replies of the stand-in's own; the service's real codes are not needed here.
ERR_TOKEN_INVALID = {"error_code": 110, "error_msg": "Access token invalid or no longer valid"}
ERR_TOKEN_EXPIRED = {"error_code": 111, "error_msg": "Access token expired"}
ERR_BAD_SIGNATURE = {"error_code": 14, "error_msg": "signature check failed"}
ERR_NO_AUTH = {"error_code": 14, "error_msg": "request carries neither token nor signature"}


# ---------------------------------------------------------------------------------------------
# Signature check, written from the documented algorithm, independent of the client's code.

def _percent(text, keep_slash=False):
    safe = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-"
    if keep_slash:
        safe += b"/"
    return "".join(chr(b) if b in safe else "%%%02X" % b for b in text.encode("utf-8"))


def _form(text):
    return "+".join(_percent(part) for part in text.split(" "))


def _hmac_hex(key, message):
    return hmac.new(key.encode("utf-8"), message.encode("utf-8"), hashlib.sha256).hexdigest()


def canonical_request(method, path, query_pairs, header_pairs):
    """query_pairs: decoded (name, value) pairs; header_pairs: (name, value) of the signed headers."""
    query = "&".join(sorted(_form(k) + "=" + _form(v) for k, v in query_pairs))
    headers = "\n".join(
        sorted(_percent(k.strip()).lower() + ":" + _percent(v.strip()) for k, v in header_pairs)
    )
    return "\n".join([method.upper(), _percent(path, keep_slash=True), query, headers])


def sign(secret_key, auth_prefix, canonical):
    signing_key = _hmac_hex(secret_key, auth_prefix)
    return _hmac_hex(signing_key, canonical)


def check_signature(method, path, query_pairs, headers, api_key, secret_key):
    """Returns None when the request is signed correctly, else a short reason."""
    auth = _header(headers, "authorization")
    if auth is None:
        return "no authorization header"
    parts = auth.rsplit("/", 4)
    if len(parts) != 5 or not parts[0].startswith("vqe-auth-v1/"):
        return "malformed authorization header"
    access_key = parts[0][len("vqe-auth-v1/"):]
    timestamp, expire, signed_list, signature = parts[1:]
    if access_key != api_key:
        return "unknown access key"
    if _header(headers, "x-vqe-date") != timestamp:
        return "x-vqe-date differs from the signed timestamp"
    names = signed_list.split(";") if signed_list else []
    if "host" not in names:
        return "host header not signed"
    signed = []
    for name in names:
        value = _header(headers, name)
        if value is None:
            return "signed header missing: " + name
        signed.append((name, value))
    prefix = "vqe-auth-v1/%s/%s/%s" % (access_key, timestamp, expire)
    expected = sign(secret_key, prefix, canonical_request(method, path, query_pairs, signed))
    if not hmac.compare_digest(expected, signature):
        return "signature mismatch"
    return None


def _header(headers, name):
    for k, v in headers:
        if k.lower() == name.lower():
            return v
    return None


# ---------------------------------------------------------------------------------------------
# Scripted state, shared by every connection thread.

def _initial_config():
    return {
        "api_key": "standin-api-key",
        "secret_key": "standin-secret-key",
        # Without "access_token", every fetch hands out a new one: standin-token-1, -2, ...
        "token": {
            "expires_in": 2592000,
            "scope": "public vis-ocr_ocr " + SERVICE_SCOPE,
        },
        "queue": {},
        "default": {},
        "error_110": 0,
        "expired_tokens": [],
        "check_auth": True,
    }


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.release = threading.Event()
        self.reset()

    def reset(self):
        with self.lock:
            self.config = _initial_config()
            self.records = []
            self.issued = set()
            self.token_count = 0
            self.release.set()  # frees every stalled handler
            self.release = threading.Event()

    def configure(self, settings):
        if not isinstance(settings, dict):
            raise ValueError("configure takes a JSON object")
        known = set(_initial_config())
        for key in settings:
            if key not in known:
                raise ValueError("unknown setting: " + key)
        with self.lock:
            for key, value in settings.items():
                if key == "queue":
                    for path, replies in value.items():
                        if not isinstance(replies, list):
                            raise ValueError("queue of %s must be a list" % path)
                        for r in replies:
                            _check_reply(r)
                        self.config["queue"].setdefault(path, []).extend(replies)
                elif key == "default":
                    for path, reply in value.items():
                        _check_reply(reply)
                        self.config["default"][path] = reply
                else:
                    self.config[key] = value

    def next_reply(self, path):
        """The scripted reply for path: its queue, its default, then the '*' default; or None."""
        with self.lock:
            queue = self.config["queue"].get(path)
            if queue:
                return queue.pop(0)
            for key in (path, "*"):
                if key in self.config["default"]:
                    return self.config["default"][key]
        return None


def _check_reply(reply):
    if not isinstance(reply, dict):
        raise ValueError("a reply must be a JSON object")
    fault = reply.get("fault")
    if fault is not None and fault not in FAULTS:
        raise ValueError("unknown fault: %s" % fault)


# ---------------------------------------------------------------------------------------------

_large_bodies = {}


def _large_body(size):
    body = _large_bodies.get(size)
    if body is None:
        head, tail = b'{"words_result":[{"words":"', b'"}],"words_result_num":1}'
        body = head + b"x" * max(0, size - len(head) - len(tail)) + tail
        _large_bodies[size] = body
    return body


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # keep-alive, so connection reuse can be observed
    server_version = "standin"
    sys_version = ""

    def log_message(self, fmt, *args):  # quiet: the test output stays readable
        if self.server.verbose:
            sys.stderr.write("standin: " + (fmt % args) + "\n")

    def do_GET(self):
        self._serve()

    def do_POST(self):
        self._serve()

    def _serve(self):
        split = urllib.parse.urlsplit(self.path)
        path, raw_query = split.path, split.query
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if path.startswith(ADMIN_PREFIX):
            self._admin(path[len(ADMIN_PREFIX):], body)
            return

        state = self.server.state
        query = urllib.parse.parse_qsl(raw_query, keep_blank_values=True)
        headers = list(self.headers.items())
        form = []
        ctype = (self.headers.get("Content-Type") or "").split(";")[0].strip().lower()
        if ctype == "application/x-www-form-urlencoded":
            form = urllib.parse.parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True)
        record = {
            "method": self.command,
            "path": path,
            "raw_query": raw_query,
            "query": [list(p) for p in query],
            "headers": [list(h) for h in headers],
            "form": [list(f) for f in form],
            "body_size": len(body),
            "connection": self.client_address[1],
        }
        if len(body) <= 65536:
            record["raw_body"] = body.decode("utf-8", "replace")

        reply = self._answer(path, query, headers, record)
        with state.lock:
            state.records.append(record)
        self._send(reply)

    def _answer(self, path, query, headers, record):
        state = self.server.state
        cfg = state.config
        scripted = state.next_reply(path)
        if path == TOKEN_PATH:
            record["account"] = "token_request"
            if scripted is not None:
                self._remember_token(scripted)
                return scripted
            q = dict(query)
            if (
                q.get("grant_type") != "client_credentials"
                or q.get("client_id") != cfg["api_key"]
                or q.get("client_secret") != cfg["secret_key"]
            ):
                return {"json": {"error": "invalid_client", "error_description": "unknown client"}}
            with state.lock:
                state.token_count += 1
                token = dict(cfg["token"])
                token.setdefault("access_token", "standin-token-%d" % state.token_count)
            self._remember_token({"json": token})
            return {"json": token}

        if path not in RECOGNITION_PATHS:
            record["account"] = "none"
            return scripted or {"status": 404, "json": {"error_msg": "no such path"}}

        refusal = self._check_auth(path, query, headers, record) if cfg["check_auth"] else None
        if refusal is not None:
            return {"json": refusal}
        with state.lock:
            if state.config["error_110"] > 0:
                state.config["error_110"] -= 1
                return {"json": ERR_TOKEN_INVALID}
        if scripted is not None:
            return scripted
        if path == "/rpc/2.0/feedback/v1/report":
            return {"json": {"result": "ok"}}
        return {"json": {"log_id": 1, "words_result_num": 1, "words_result": [{"words": "standin"}]}}

    def _remember_token(self, reply):
        token = reply.get("json", {}).get("access_token") if isinstance(reply.get("json"), dict) else None
        if isinstance(token, str):
            with self.server.state.lock:
                self.server.state.issued.add(token)

    def _check_auth(self, path, query, headers, record):
        state = self.server.state
        tokens = [v for k, v in query if k == "access_token"]
        if tokens:
            record["account"] = "token"
            with state.lock:
                if tokens[-1] in state.config["expired_tokens"]:
                    return ERR_TOKEN_EXPIRED
                if tokens[-1] not in state.issued:
                    return ERR_TOKEN_INVALID
            return None
        if _header(headers, "authorization") is None:
            record["account"] = "none"
            return ERR_NO_AUTH
        record["account"] = "signed"
        reason = check_signature(
            self.command, path, query, headers, state.config["api_key"], state.config["secret_key"]
        )
        if reason is not None:
            record["signature_error"] = reason
            return dict(ERR_BAD_SIGNATURE, error_msg="signature check failed: " + reason)
        return None

    # -- replies --------------------------------------------------------------------------------

    def _send(self, reply):
        fault = reply.get("fault")
        if fault == "hang":
            self._wait_released()
            self.close_connection = True
            return
        if fault == "reset":
            self.connection.setsockopt(
                socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00"
            )
            self.close_connection = True
            return
        if fault == "non_json":
            status, ctype, body = 200, "application/json", b"this is not JSON <"
        elif fault == "html_502":
            status, ctype = 502, "text/html"
            body = b"<html><head><title>502 Bad Gateway</title></head><body>Bad Gateway</body></html>"
        elif fault == "large":
            status, ctype, body = 200, "application/json", _large_body(int(reply.get("size", 8 << 20)))
            if reply.get("no_length"):
                # Read until the connection closes: the client cannot know the size in advance.
                self.send_response(status)
                self.send_header("Content-Type", ctype)
                self.send_header("Connection", "close")
                self.end_headers()
                self.close_connection = True
                try:
                    for at in range(0, len(body), 1 << 20):
                        self.wfile.write(body[at : at + (1 << 20)])
                except OSError:
                    pass  # the client stopped reading, as it should
                return
        elif fault == "long_header":
            # One header line of `size` bytes, or `count` of them: too long a line, or too many.
            count, size = int(reply.get("count", 1)), int(reply.get("size", 200 << 10))
            try:
                self.send_response(200)
                for i in range(count):
                    self.send_header("X-Padding-%d" % i if count > 1 else "X-Padding", "p" * size)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", "2")
                self.end_headers()
                self.wfile.write(b"{}")
            except OSError:
                pass  # the client stopped reading, as it should
            self.close_connection = True
            return
        elif fault == "cut_short":
            # The headers promise more than is sent, then the connection closes.
            body = json.dumps(reply.get("json", {"words_result": [{"words": "cut"}]})).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body) * 2))
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()
            self.close_connection = True
            return
        elif fault in ("stall_after_headers", "trickle"):
            status, ctype = 200, "application/json"
            body = json.dumps(reply.get("json", {"words_result": [{"words": "trickle"}]})).encode()
        elif "body" in reply:
            status, ctype = reply.get("status", 200), reply.get("content_type", "text/plain")
            body = reply["body"].encode("utf-8")
        else:
            status, ctype = reply.get("status", 200), "application/json"
            body = json.dumps(reply.get("json", {}), ensure_ascii=False).encode("utf-8")

        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if fault == "stall_after_headers":
            self.wfile.flush()
            self._wait_released()
            self.close_connection = True
            return
        if fault == "trickle":
            interval = reply.get("interval_ms", 100) / 1000.0
            for i in range(len(body)):
                self.wfile.write(body[i : i + 1])
                self.wfile.flush()
                if i + 1 < len(body) and self._wait_released(interval):
                    self.close_connection = True
                    return
            return
        self.wfile.write(body)

    def _wait_released(self, seconds=600.0):
        """Waits until the stand-in is reset, the client goes away or seconds pass; True unless
        only the time ran out."""
        release = self.server.state.release
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return False
            if release.wait(min(left, 0.05)):
                return True
            if self._client_gone():
                return True

    def _client_gone(self):
        try:
            readable, _, _ = select.select([self.connection], [], [], 0)
            if not readable:
                return False
            self.connection.settimeout(0.01)
            try:
                return self.connection.recv(1) == b""
            finally:
                self.connection.settimeout(None)
        except (ssl.SSLWantReadError, socket.timeout):
            return False
        except (OSError, ValueError):
            return True

    # -- admin -----------------------------------------------------------------------------------

    def _admin(self, action, body):
        state = self.server.state
        try:
            if action == "configure" and self.command == "POST":
                state.configure(json.loads(body.decode("utf-8") or "{}"))
                out = {"ok": True}
            elif action == "reset" and self.command == "POST":
                state.reset()
                out = {"ok": True}
            elif action == "records" and self.command == "GET":
                with state.lock:
                    out = {"exchanges": list(state.records)}
            else:
                self._send({"status": 404, "json": {"error": "unknown admin call " + action}})
                return
        except (ValueError, AttributeError, TypeError) as e:
            self._send({"status": 400, "json": {"error": str(e)}})
            return
        self._send({"json": out})


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, context, verbose):
        super().__init__(("127.0.0.1", 0), Handler)
        self.context = context
        self.verbose = verbose
        self.state = State()

    def finish_request(self, request, client_address):
        # The handshake runs here, on the connection's own thread, so a silent client blocks
        # nobody else.
        request.settimeout(60)
        # Headers and body leave in separate writes; without this, Nagle holds the body back
        # until the client's delayed ACK, 40 ms per exchange.
        request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        tls.settimeout(None)
        try:
            self.RequestHandlerClass(tls, client_address, self)
        except (OSError, ssl.SSLError):
            pass
        finally:
            try:
                tls.close()
            except OSError:
                pass


# ---------------------------------------------------------------------------------------------

def make_certificates(folder):
    """A throw-away CA and a server certificate for 127.0.0.1 and localhost."""
    def run(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=kesto stand-in test CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost")
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                "basicConstraints=critical,CA:FALSE\n"
                "keyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")
    return os.path.join(folder, "ca.pem"), os.path.join(folder, "server.pem"), \
        os.path.join(folder, "server.key")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--workdir", help="folder for the certificates (default: a new temp folder)")
    parser.add_argument("--verbose", action="store_true", help="log every request on stderr")
    parser.add_argument("--no-stdin-watch", action="store_true",
                        help="keep running when stdin closes (for running it by hand)")
    args = parser.parse_args()

    own_dir = args.workdir is None
    workdir = tempfile.mkdtemp(prefix="kesto-standin-") if own_dir else args.workdir

    def cleanup(*_):
        if own_dir:
            shutil.rmtree(workdir, ignore_errors=True)
        os._exit(0)

    signal.signal(signal.SIGTERM, cleanup)
    signal.signal(signal.SIGINT, cleanup)

    ca_file, cert, key = make_certificates(workdir)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = Server(context, args.verbose)

    if not args.no_stdin_watch:
        def watch_stdin():
            while os.read(0, 4096):
                pass
            cleanup()
        threading.Thread(target=watch_stdin, daemon=True).start()

    print(json.dumps({"port": server.server_address[1], "ca_file": ca_file, "workdir": workdir}),
          flush=True)
    server.serve_forever(poll_interval=0.1)


if __name__ == "__main__":
    main()
