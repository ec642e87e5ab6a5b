#!/usr/bin/env python3
"""A small HTTP server for the download tests, on 127.0.0.1 and a free port.

Prints its port on the first line of stdout, then serves until it is killed. Every body is
generated on the fly from the same byte pattern the tests compute (byte i is (i * 7 + 3) % 256),
so a 100 MB file costs the server no memory either.

  /file/<n>[/<name>]    n bytes with Content-Length (the name only names the download)
  /chunked/<n>          n bytes, chunked, no length known in advance
  /slow/<n>/<ms>[/<name>]  n bytes with Content-Length, spread over about ms milliseconds
  /cut/<n>[/<name>]     announces n bytes, sends half of them, then closes the connection
  /stall/<n>            announces n bytes, sends 10 of them, then sends nothing for a minute
  /status/<code>        answers with that status and a short text body
  /redirect/<target>    302 to <target> (the rest of the path, e.g. /redirect//file/5)
  any other path        404
"""
import socket
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PATTERN = bytes((i * 7 + 3) % 256 for i in range(256))


def pattern(offset, size):
    """Bytes offset..offset+size of the endless pattern."""
    out = bytearray()
    while size > 0:
        start = offset % 256
        take = min(size, 256 - start)
        out += PATTERN[start:start + take]
        offset += take
        size -= take
    return bytes(out)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_head(self, code, length=None, chunked=False, extra=None):
        self.send_response(code)
        self.send_header("Content-Type", "application/octet-stream")
        if length is not None:
            self.send_header("Content-Length", str(length))
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        for name, value in (extra or {}).items():
            self.send_header(name, value)
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.flush()

    def send_pattern(self, size, block=65536, pause=0.0):
        sent = 0
        while sent < size:
            take = min(block, size - sent)
            self.wfile.write(pattern(sent, take))
            self.wfile.flush()
            sent += take
            if pause:
                time.sleep(pause)

    def do_GET(self):
        parts = self.path.split("/")
        kind = parts[1] if len(parts) > 1 else ""
        try:
            if kind == "file":
                size = int(parts[2])
                self.send_head(200, size)
                self.send_pattern(size)
            elif kind == "chunked":
                size = int(parts[2])
                self.send_head(200, chunked=True)
                sent = 0
                while sent < size:
                    take = min(4096, size - sent)
                    self.wfile.write(b"%x\r\n" % take + pattern(sent, take) + b"\r\n")
                    sent += take
                self.wfile.write(b"0\r\n\r\n")
            elif kind == "slow":
                size, ms = int(parts[2]), int(parts[3])
                blocks = 20
                self.send_head(200, size)
                self.send_pattern(size, block=max(1, -(-size // blocks)), pause=ms / 1000.0 / blocks)
            elif kind == "cut":
                size = int(parts[2])
                self.send_head(200, size)
                self.send_pattern(size // 2)
                self.wfile.flush()
                self.connection.shutdown(socket.SHUT_RDWR)
                self.close_connection = True
            elif kind == "stall":
                size = int(parts[2])
                self.send_head(200, size)
                self.send_pattern(10)
                time.sleep(60)
            elif kind == "status":
                body = b"status body"
                self.send_head(int(parts[2]), len(body))
                self.wfile.write(body)
            elif kind == "redirect":
                target = self.path[len("/redirect/"):]
                self.send_head(302, 0, extra={"Location": target})
            else:
                body = b"not here"
                self.send_head(404, len(body))
                self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
