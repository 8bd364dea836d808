#!/usr/bin/env python3
"""Times bridge answers over one kept-alive connection to `tallyroot --serve`.

  bench/keepalive.py PROGRAM [CALLS]

Starts PROGRAM --serve on a free port, then sends CALLS `list_drives` requests
(default 20) on one HTTP/1.1 connection, as a browser does, and prints the
first answer's time and the median and worst of the later ones, in ms.
"""
import http.client
import json
import re
import statistics
import subprocess
import sys
import time
import urllib.parse

program = sys.argv[1]
calls = int(sys.argv[2]) if len(sys.argv) > 2 else 20
server = subprocess.Popen([program, "--serve", "--port", "0"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
try:
    url = None
    for line in server.stdout:
        found = re.search(r"http://127\.0\.0\.1:\d+/\S*", line)
        if found:
            url = urllib.parse.urlsplit(found.group(0))
            break
    if url is None:
        sys.exit("no address printed")
    token = urllib.parse.parse_qs(url.query)["token"][0]
    conn = http.client.HTTPConnection(url.hostname, url.port)
    body = json.dumps({"command": "list_drives", "args": {}}).encode()
    headers = {"Content-Type": "application/json", "X-Tallyroot-Token": token}
    times = []
    for _ in range(calls):
        start = time.perf_counter()
        conn.request("POST", "/bridge/invoke", body=body, headers=headers)
        answer = conn.getresponse()
        data = answer.read()
        times.append((time.perf_counter() - start) * 1000)
        if answer.status != 200 or not json.loads(data)["ok"]:
            sys.exit(f"answer {answer.status}: {data[:200]!r}")
    later = times[1:]
    print(f"{len(data)} bytes per answer; first {times[0]:.2f} ms; "
          f"later on the same connection: median {statistics.median(later):.2f} ms, worst {max(later):.2f} ms")
finally:
    server.terminate()
    server.wait()
