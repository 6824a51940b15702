#!/usr/bin/env python3
"""A pairing responder that ends its connections with a plain close, never a TLS close_notify.

plain_close_responder.py CERT KEY DEVICE_ID
Listens on an ephemeral loopback port and prints it. On the first connection it reads the pair_request and answers
pair_accept (the user's confirmation is asked for); on the next one it reads pair_confirm, prints "stored <id of the
initiator>" and closes the connection without close_notify, as a peer that just closes its socket does.
"""
import json
import socket
import ssl
import sys

cert, key, device_id = sys.argv[1], sys.argv[2], sys.argv[3]
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen()
print(listener.getsockname()[1], flush=True)


def read_line(conn):
    data = b""
    while not data.endswith(b"\n"):
        chunk = conn.recv(65536)
        if not chunk:
            raise SystemExit("connection ended before a line")
        data += chunk
    return json.loads(data)


first = ctx.wrap_socket(listener.accept()[0], server_side=True)
request = read_line(first)
assert request["type"] == "pair_request", request
sender = {"id": device_id, "name": "Plain", "deviceType": "desktop", "os": "linux", "ipAddress": "127.0.0.1",
          "port": listener.getsockname()[1], "fingerprint": ""}
accept = {"magic": "TAVELO_TRANSFER_V1", "type": "pair_accept", "confirmRequired": True, "sender": sender}
first.sendall((json.dumps(accept) + "\n").encode())

second = ctx.wrap_socket(listener.accept()[0], server_side=True)
confirm = read_line(second)
assert confirm["type"] == "pair_confirm", confirm
print("stored", confirm["sender"]["id"], flush=True)
# close() without unwrap(): the socket ends with a FIN, no close_notify.
second.close()
first.close()
