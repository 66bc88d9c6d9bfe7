"""The text stream with real WebSocket clients (Python's websockets): 50
clients at once all receive the demo's messages, in order, as worked out
from its script sources; a second server on the same port fails with a
message; and the time from each wait's beginning (its line on stdout,
written at the same moment) to the message's arrival is printed.

usage: websocket_test.py REPLAY GAME DEMO_SOURCES [--clients N] [--stalled N]
"""

import argparse
import asyncio
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
from demo_messages import click_trace, expected_messages  # noqa: E402

import websockets  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("replay")
parser.add_argument("game")
parser.add_argument("source")
parser.add_argument("--clients", type=int, default=50)
parser.add_argument("--stalled", type=int, default=0, help="clients that never read")
parser.add_argument("--profile", action="store_true", help="print the replay's frame times")
parser.add_argument("--baseline", action="store_true",
                    help="also run without a socket; fail when the clients make the engine's frames slower")
args = parser.parse_args()


def frame_p50(lines):
    """The p50 of the frames a display period after the one before, in us."""
    for line in lines:
        if line.startswith("  of them"):
            return int(line.split("p50 ")[1].split(" us")[0])
    raise AssertionError("no frame times in the output")


def baseline_lines(trace, scratch):
    out = subprocess.run([args.replay, args.game, "--input", trace, "--quiet-ms", "3000", "--save-dir", scratch,
                          "--profile"], capture_output=True, check=True, timeout=300)
    return out.stdout.decode("utf-8").splitlines()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def stalled_client(port):
    """Shakes hands and then never reads a byte."""
    s = socket.create_connection(("127.0.0.1", port))
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.sendall(
        b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"
    )
    return s


async def client(port, received, close_codes):
    async with websockets.connect(f"ws://127.0.0.1:{port}", max_size=None) as ws:
        try:
            async for message in ws:
                received.append((time.monotonic(), message))
        except websockets.ConnectionClosed:
            pass  # what came, and how it ended, is checked
        close_codes.append(ws.close_code)


async def main():
    want = [m[0] for m in expected_messages(args.source)]
    port = free_port()
    with tempfile.TemporaryDirectory() as scratch:
        trace = os.path.join(scratch, "clicks.txt")
        with open(trace, "w") as f:
            f.write(click_trace())
        before = baseline_lines(trace, scratch) if args.baseline else []
        total = args.clients + args.stalled
        command = [args.replay, args.game, "--input", trace, "--quiet-ms", "3000", "--save-dir", scratch,
                   f"--text-socket={port}", "--text-wait-clients", str(total), "--text-stdout"]
        if args.profile:
            command.append("--profile")
        replay = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        lines = []

        def read_stdout():
            for raw in replay.stdout:
                lines.append((time.monotonic(), raw.decode("utf-8").rstrip("\n")))

        reader = threading.Thread(target=read_stdout)
        reader.start()
        # The server listens before the game starts; wait until it does.
        for _ in range(300):
            try:
                socket.create_connection(("127.0.0.1", port)).close()
                break
            except OSError:
                await asyncio.sleep(0.05)

        # A second server on the same port fails at once, with a message.
        second = subprocess.run(
            [args.replay, args.game, "--input", trace, "--save-dir", scratch, f"--text-socket={port}"],
            capture_output=True, timeout=60,
        )
        assert second.returncode == 1, f"second server: status {second.returncode}"
        message = second.stderr.decode()
        assert f"127.0.0.1:{port}" in message and "in use" in message, message

        stalled = [stalled_client(port) for _ in range(args.stalled)]
        received = [[] for _ in range(args.clients)]
        close_codes = []
        await asyncio.wait_for(asyncio.gather(*(client(port, r, close_codes) for r in received)), timeout=300)
        replay.wait(timeout=60)
        reader.join()
        for s in stalled:
            s.close()
        err = replay.stderr.read().decode()
        assert replay.returncode == 0, f"replay status {replay.returncode}: {err}"

    failures = 0
    # The game's end is a close frame, "going away", to every client.
    if close_codes != [1001] * args.clients:
        failures += 1
        print(f"FAIL close codes at the game's end: {close_codes}", file=sys.stderr)
    for i, got in enumerate(received):
        texts = [m for _, m in got]
        if texts != want:
            failures += 1
            print(f"FAIL client {i}: got {len(texts)} messages, want {len(want)}", file=sys.stderr)
            for g, w in zip(texts, want):
                if g != w:
                    print(f"  got  {g}\n  want {w}", file=sys.stderr)
                    break
    # The profile's lines, the start-up's steps among them, are indented
    # or named; the story's lines never begin with an ASCII space.
    profile = ("slow frame", "look-ahead", "  ", "mixing", "start-up")
    stdout_texts = [(t, line) for t, line in lines if not line.startswith(profile)]
    assert [line for _, line in stdout_texts] == want, "stdout lines"
    # Latency: each message's arrival at each client, from its stdout line.
    delays = sorted((arrival - stdout_texts[k][0]) * 1000.0
                    for got in received for k, (arrival, _) in enumerate(got) if k < len(stdout_texts))
    print(f"{args.clients} clients, {args.stalled} stalled: {len(want)} messages each")
    print(f"wait begins -> message at a client: p50 {delays[len(delays) // 2]:.2f} ms  max {delays[-1]:.2f} ms")
    # The first client to have each message shows the server's part; the
    # last, what the clients' own loop (one Python thread for all) adds.
    firsts, lasts = [], []
    for k, (begun, _) in enumerate(stdout_texts):
        arrivals = [got[k][0] for got in received if k < len(got)]
        firsts.append((min(arrivals) - begun) * 1000.0)
        lasts.append((max(arrivals) - begun) * 1000.0)
    firsts.sort()
    lasts.sort()
    print(f"  first client of each message: p50 {firsts[len(firsts) // 2]:.2f} ms  max {firsts[-1]:.2f} ms;"
          f" last: p50 {lasts[len(lasts) // 2]:.2f} ms  max {lasts[-1]:.2f} ms")
    if args.profile:
        if before:
            print("without a socket:")
            for line in before:
                if line.startswith(("look-ahead", "  of them")):
                    print(line)
            print(f"with {args.clients} clients and {args.stalled} that never read:")
        for _, line in lines:
            if line.startswith(("look-ahead", "  of them")):
                print(line)
    if before:
        without, with_clients = frame_p50(before), frame_p50([line for _, line in lines])
        # Generous: the clients share the machine's two cores with the engine.
        if with_clients > 2 * without + 1000:
            failures += 1
            print(f"FAIL frames p50 {with_clients} us with clients, {without} us without", file=sys.stderr)
    return 1 if failures else 0


sys.exit(asyncio.run(main()))
