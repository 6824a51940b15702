#!/usr/bin/env python3
"""Floods a server (plain, or TLS in "slowloris" mode) with connections that never complete a request, from one or
several local addresses.

    link_share_flood.py <port> <mode> <connections> <first address> <addresses> [<seconds>]

Modes: "close" (connect, send nothing, close after <seconds>, default 1), "hold" (connect, send nothing, keep it open),
"slowloris" (finish the TLS handshake, then send a request head one byte every <seconds>, default 20), "reset" (connect
and reset at once, as fast as it goes), "slowbody" (finish the TLS handshake, send a request without the link's token
that announces a body of 1 MiB, then a byte of it every <seconds>), "request" (finish the TLS handshake, send a request
without the token, read the answers and send it again until cut). The connections
are spread over <addresses> consecutive IPv4 addresses from <first address> (e.g. 127.0.0.2) and each is opened again
as soon as it ends, until standard input closes. Prints "ready" once <connections> connections have been opened (in
"close" and "reset" mode: opened and closed; in the TLS modes: through their handshake), then, at the end, "opened <n> cut <n>": connections made, and connections
the server ended. It raises its own limit of open files as far as the system lets it (the server's stays as it is).
"""
import asyncio
import ipaddress
import resource
import socket
import ssl
import sys

port, mode, total = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
first, count = ipaddress.IPv4Address(sys.argv[4]), int(sys.argv[5])
seconds = float(sys.argv[6]) if len(sys.argv) > 6 else (1.0 if mode == "close" else 20.0)
HEAD = b"GET / HTTP/1.1\r\nHost: flood\r\n" + b"X-Pad: " + b"p" * 4000 + b"\r\n\r\n"
UPLOAD = b"PUT /upload HTTP/1.1\r\nHost: flood\r\nContent-Length: 1048576\r\n\r\n"
REQUEST = b"GET /nothing-here HTTP/1.1\r\nHost: flood\r\n\r\n"

_, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
if hard != resource.RLIM_INFINITY:
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

stats = {"opened": 0, "cut": 0}
rounds = [0]
stop = asyncio.Event()


def tls_context():
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    return ctx


async def connect(source):
    loop = asyncio.get_running_loop()
    raw = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    raw.setblocking(False)
    raw.bind((source, 0))
    await loop.sock_connect(raw, ("127.0.0.1", port))
    return raw


async def one_round(index, source):
    loop = asyncio.get_running_loop()
    if mode == "reset":
        raw = await connect(source)
        stats["opened"] += 1
        raw.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\1\0\0\0\0\0\0\0")
        raw.close()
        rounds[0] += 1
        return
    if mode in ("slowbody", "request"):
        raw = await connect(source)
        reader, writer = await asyncio.open_connection(sock=raw, ssl=tls_context(), server_hostname="flood")
        stats["opened"] += 1
        rounds[0] += 1
        try:
            writer.write(UPLOAD if mode == "slowbody" else REQUEST)
            await writer.drain()
            while not stop.is_set():
                try:
                    if await asyncio.wait_for(reader.read(65536), seconds) == b"":
                        break
                except asyncio.TimeoutError:
                    pass
                writer.write(b"x" if mode == "slowbody" else REQUEST)
                await writer.drain()
        finally:
            writer.transport.abort()
        stats["cut"] += 1
        return
    if mode == "slowloris":
        raw = await connect(source)
        reader, writer = await asyncio.open_connection(sock=raw, ssl=tls_context(), server_hostname="flood")
        stats["opened"] += 1
        rounds[0] += 1
        try:
            for byte in HEAD:
                writer.write(bytes([byte]))
                await writer.drain()
                try:
                    if await asyncio.wait_for(reader.read(65536), seconds) == b"":
                        break
                except asyncio.TimeoutError:
                    continue
        finally:
            writer.transport.abort()
        stats["cut"] += 1
        return
    raw = await connect(source)
    stats["opened"] += 1
    try:
        if mode == "close":
            try:
                if await asyncio.wait_for(loop.sock_recv(raw, 65536), seconds) == b"":
                    stats["cut"] += 1
            except asyncio.TimeoutError:
                pass
            rounds[0] += 1
        else:
            rounds[0] += 1
            while await loop.sock_recv(raw, 65536):
                pass
            stats["cut"] += 1
    finally:
        raw.close()


async def keep_open(index, source):
    while not stop.is_set():
        try:
            await one_round(index, source)
        except (OSError, ssl.SSLError, asyncio.IncompleteReadError):
            stats["cut"] += 1
            await asyncio.sleep(0.01)


async def watch_stdin():
    loop = asyncio.get_running_loop()
    await loop.run_in_executor(None, sys.stdin.buffer.read)
    stop.set()


async def main():
    tasks = [asyncio.create_task(keep_open(i, str(first + i % count))) for i in range(total)]
    stdin = asyncio.create_task(watch_stdin())
    while rounds[0] < total and not stop.is_set():
        await asyncio.sleep(0.05)
    print("ready", flush=True)
    await stdin
    for t in tasks:
        t.cancel()
    await asyncio.gather(*tasks, return_exceptions=True)
    print("opened %d cut %d" % (stats["opened"], stats["cut"]), flush=True)


asyncio.run(main())
