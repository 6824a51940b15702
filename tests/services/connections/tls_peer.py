#!/usr/bin/env python3
"""The other end of one TLS connection, for the tests of a socket that runs on a thread of its own.

tls_peer.py PORT sink          reads until the connection ends, then prints "got <bytes> <sha256>"
tls_peer.py PORT source N      sends N bytes (a fixed pattern), closes, then prints "sent <bytes> <sha256>"
tls_peer.py PORT cut N         sends N bytes and resets the connection, then prints "cut <bytes> <sha256>"
Connects to 127.0.0.1:PORT as a TLS 1.3 client without a certificate.
"""
import hashlib
import socket
import ssl
import struct
import sys

port, mode = int(sys.argv[1]), sys.argv[2]
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
ctx.check_hostname = False
ctx.verify_mode = ssl.CERT_NONE
ctx.minimum_version = ssl.TLSVersion.TLSv1_3
raw = socket.create_connection(("127.0.0.1", port))
s = ctx.wrap_socket(raw)
digest = hashlib.sha256()
count = 0
if mode == "sink":
    while True:
        try:
            data = s.recv(1 << 20)
        except (ssl.SSLError, OSError):
            break
        if not data:
            break
        count += len(data)
        digest.update(data)
    print("got", count, digest.hexdigest(), flush=True)
else:
    total = int(sys.argv[3])
    block = bytes((i * 131 + (i >> 11)) & 0xFF for i in range(1 << 16))
    while count < total:
        part = block[: min(len(block), total - count)]
        s.sendall(part)
        digest.update(part)
        count += len(part)
    if mode == "cut":
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        s.close()
    else:
        # The end of the stream, then what the other side sent (its session tickets) is read, so that the close is
        # orderly: closing with unread bytes would reset the connection and discard what is still on its way.
        s.shutdown(socket.SHUT_WR)
        try:
            while s.recv(1 << 16):
                pass
        except (ssl.SSLError, OSError):
            pass
        s.close()
    print("sent" if mode == "source" else "cut", count, digest.hexdigest(), flush=True)
