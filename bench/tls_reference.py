#!/usr/bin/env python3
"""The reference of bench/transfer_bench.sh: the same work as a transfer, over one TLS 1.3 connection between two
threads of this process (Python's ssl module over OpenSSL, its default TLS 1.3 cipher), proven afterwards.

  tls_reference.py file <source file>   <out dir> <cert> <key> <address>
  tls_reference.py tree <source folder> <out dir> <cert> <key> <address>

file: the sender hashes the file (SHA-256) and then sends it; the receiver hashes what arrives and writes it to
      <out dir>/<name>.
tree: the sender hashes every file and then sends the folder as one `tar` stream; the receiver pipes it into
      `tar -x` in <out dir>; then every extracted file is hashed.
Prints "<seconds> <cipher> <bytes>" and exits with 0 only when the receiver got every byte: the count and the
SHA-256 of the file, or of every file of the tree compared path by path (a missing or extra file counts too).
"""
import hashlib
import os
import socket
import ssl
import subprocess
import sys
import threading
import time

BLOCK = 1 << 20


def digest_of(path):
    h = hashlib.sha256()
    with open(path, "rb", buffering=0) as f:
        buf = bytearray(BLOCK)
        view = memoryview(buf)
        while n := f.readinto(buf):
            h.update(view[:n])
    return h.hexdigest()


def tree_digests(root):
    out = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            out[os.path.relpath(path, root)] = (os.path.getsize(path), digest_of(path))
    return out


def connected_pair(cert, key, address):
    """A TLS client and the server's side of the same connection."""
    server_ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    server_ctx.minimum_version = ssl.TLSVersion.TLSv1_3
    server_ctx.load_cert_chain(cert, key)
    client_ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    client_ctx.minimum_version = ssl.TLSVersion.TLSv1_3
    client_ctx.check_hostname = False
    client_ctx.verify_mode = ssl.CERT_NONE
    listener = socket.create_server((address, 0))
    port = listener.getsockname()[1]
    accepted = {}

    def accept():
        raw, _ = listener.accept()
        accepted["tls"] = server_ctx.wrap_socket(raw, server_side=True)

    t = threading.Thread(target=accept)
    t.start()
    client = client_ctx.wrap_socket(socket.create_connection((address, port)))
    t.join()
    listener.close()
    return client, accepted["tls"]


def receive(tls, sink, result):
    """Reads the connection to its end into sink(view); counts and hashes the bytes."""
    h = hashlib.sha256()
    count = 0
    buf = bytearray(BLOCK)
    view = memoryview(buf)
    while True:
        try:
            n = tls.recv_into(buf)
        except ssl.SSLZeroReturnError:
            n = 0
        if n == 0:
            break  # the sender's close_notify
        h.update(view[:n])
        sink(view[:n])
        count += n
    tls.unwrap()  # answers the close_notify, which the sender waits for
    result["bytes"], result["sha256"] = count, h.hexdigest()


def send_file(tls, path, result):
    result["source_sha256"] = digest_of(path)
    with open(path, "rb", buffering=0) as f:
        buf = bytearray(BLOCK)
        view = memoryview(buf)
        while n := f.readinto(buf):
            tls.sendall(view[:n])
    tls.unwrap()


def run_file(source, out_dir, cert, key, address):
    client, server = connected_pair(cert, key, address)
    cipher = client.cipher()[0]
    sent, got = {}, {}
    target = os.path.join(out_dir, os.path.basename(source))
    start = time.perf_counter()
    with open(target, "wb", buffering=0) as out:
        receiver = threading.Thread(target=receive, args=(server, out.write, got))
        receiver.start()
        send_file(client, source, sent)
        receiver.join()
    seconds = time.perf_counter() - start
    size = os.path.getsize(source)
    ok = got["bytes"] == size == os.path.getsize(target) and got["sha256"] == sent["source_sha256"]
    if not ok:
        print(f"reference FAILED: {got['bytes']} of {size} bytes, sha256 {got['sha256']} for "
              f"{sent['source_sha256']}", file=sys.stderr)
    return ok, seconds, cipher, got["bytes"]


def run_tree(source, out_dir, cert, key, address):
    client, server = connected_pair(cert, key, address)
    cipher = client.cipher()[0]
    got = {}
    parent, name = os.path.split(os.path.abspath(source))
    start = time.perf_counter()
    source_digests = tree_digests(source)
    untar = subprocess.Popen(["tar", "-C", out_dir, "-xf", "-"], stdin=subprocess.PIPE)
    receiver = threading.Thread(target=receive, args=(server, untar.stdin.write, got))
    receiver.start()
    tar = subprocess.Popen(["tar", "-C", parent, "-cf", "-", name], stdout=subprocess.PIPE)
    stream = hashlib.sha256()
    streamed = 0
    while chunk := tar.stdout.read1(BLOCK):
        stream.update(chunk)
        streamed += len(chunk)
        client.sendall(chunk)
    client.unwrap()
    receiver.join()
    untar.stdin.close()
    ok = tar.wait() == 0 and untar.wait() == 0
    received_digests = tree_digests(os.path.join(out_dir, name))
    seconds = time.perf_counter() - start
    ok = ok and got["bytes"] == streamed and got["sha256"] == stream.hexdigest()
    ok = ok and received_digests == source_digests
    if not ok:
        differ = sorted(set(source_digests.items()) ^ set(received_digests.items()))
        print(f"reference FAILED: {got['bytes']} of {streamed} tar bytes, {len(received_digests)} of "
              f"{len(source_digests)} files, first differences: {differ[:3]}", file=sys.stderr)
    return ok, seconds, cipher, got["bytes"]


def main():
    mode, source, out_dir, cert, key, address = sys.argv[1:7]
    os.makedirs(out_dir, exist_ok=True)
    ok, seconds, cipher, count = (run_file if mode == "file" else run_tree)(source, out_dir, cert, key, address)
    print(f"{seconds:.3f} {cipher} {count}")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
