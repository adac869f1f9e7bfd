#!/usr/bin/env python3
"""HTTPS sink for the capture benchmark: reads each request whole and answers at once, without
parsing or recording the body, so the time of a send is the client's and the wire's, not the
server's. GET (the token request) gets a token reply with the service scope, POST one line.

Prints {"port", "ca_file"} once it listens on 127.0.0.1; serves until SIGTERM.
"""

import json
import os
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

TOKEN = json.dumps(
    {"access_token": "bench-token", "expires_in": 2592000, "scope": "public lumo_all_scope"}
).encode()
WORDS = json.dumps({"log_id": 1, "words_result_num": 1, "words_result": [{"words": "bench"}]}).encode()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        # Headers and body go out in two writes: without this, Nagle holds the second one back.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def _reply(self, body):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self._reply(TOKEN)

    def do_POST(self):
        left = int(self.headers.get("Content-Length") or 0)
        while left > 0:
            chunk = self.rfile.read(min(left, 1 << 20))
            if not chunk:
                return
            left -= len(chunk)
        self._reply(WORDS)

    def log_message(self, *args):
        pass


def main():
    workdir = tempfile.mkdtemp(prefix="capture-sink-")
    cert, key = os.path.join(workdir, "cert.pem"), os.path.join(workdir, "key.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
         "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
         "-addext", "basicConstraints=critical,CA:TRUE",
         "-keyout", key, "-out", cert],
        check=True, capture_output=True)
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print(json.dumps({"port": server.server_address[1], "ca_file": cert}), flush=True)
    try:
        server.serve_forever()
    finally:
        for name in (cert, key):
            os.remove(name)
        os.rmdir(workdir)


if __name__ == "__main__":
    sys.exit(main())
