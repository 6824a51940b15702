#!/usr/bin/env python3
"""A connection flood against a TLS server, for bench/flood_bench.sh.

    flood_clients.py <host> <port> <plain> <tls> <first source address> <addresses>

Opens <plain> TCP connections that never send a byte and <tls> TLS clients without a certificate that finish their
handshake and then send nothing, spread round-robin over <addresses> consecutive source addresses, and opens each
again as soon as the server cuts it. Prints one line a second: "flood plain-open <n> tls-open <n> opened <total>
cut <total>".
"""
import asyncio
import ipaddress
import ssl
import sys

host, port = sys.argv[1], int(sys.argv[2])
plain, tls = int(sys.argv[3]), int(sys.argv[4])
first, count = ipaddress.ip_address(sys.argv[5]), int(sys.argv[6])
sources = [str(first + i) for i in range(count)]
stats = {"plain": 0, "tls": 0, "opened": 0, "cut": 0}
context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE


async def hold(kind, source):
    while True:
        writer = None
        try:
            reader, writer = await asyncio.open_connection(
                host, port, local_addr=(source, 0), ssl=context if kind == "tls" else None)
            stats["opened"] += 1
            stats[kind] += 1
            try:
                await reader.read(1)  # nothing comes: this returns when the server cuts the connection
            finally:
                stats[kind] -= 1
        except (OSError, ssl.SSLError, asyncio.IncompleteReadError):
            pass
        finally:
            if writer is not None:
                writer.transport.abort()
        stats["cut"] += 1


async def report():
    while True:
        await asyncio.sleep(1)
        print("flood plain-open %(plain)d tls-open %(tls)d opened %(opened)d cut %(cut)d" % stats, flush=True)


async def main():
    tasks = [hold("plain", sources[i % count]) for i in range(plain)]
    tasks += [hold("tls", sources[i % count]) for i in range(tls)]
    await asyncio.gather(report(), *tasks)


asyncio.run(main())
