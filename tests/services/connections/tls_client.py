#!/usr/bin/env python3
"""A small TLS client for the server tests.

tls_client.py PORT CERT KEY VERSION < chunks
CERT and KEY are file paths or "-" (no client certificate); VERSION is "1.2" or "1.3"; each line of standard input
is one chunk in base64, sent with its own send call (so its own TLS record). Then waits for the server to
close the connection and prints "closed", or prints "handshake failed: ..." when the handshake does not complete.
"""
import base64
import socket
import ssl
import sys

port, cert, key, version = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
ctx.check_hostname = False
ctx.verify_mode = ssl.CERT_NONE
v = ssl.TLSVersion.TLSv1_3 if version == "1.3" else ssl.TLSVersion.TLSv1_2
ctx.minimum_version = v
ctx.maximum_version = v
if cert != "-":
    ctx.load_cert_chain(cert, key)
raw = socket.create_connection(("127.0.0.1", port))
try:
    s = ctx.wrap_socket(raw)
except (ssl.SSLError, OSError) as e:
    print("handshake failed:", e, flush=True)
    sys.exit(0)
print("connected", flush=True)
chunks = [base64.b64decode(l) for l in sys.stdin.read().split()]
try:
    for chunk in chunks:
        s.sendall(chunk)
    while s.recv(4096):
        pass
except (ssl.SSLError, OSError):
    pass
print("closed", flush=True)
