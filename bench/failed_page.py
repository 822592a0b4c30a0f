#!/usr/bin/env python3
"""How long `instances` takes to fail when a page of the listing comes
malformed while the page after it, asked for on a guess, is late or never
answered.

    bench/failed_page.py --exe PATH/vantor-ng --sim PATH/vantor-sim
                         [--page 10] [--answer-after S] [--idle S] [--runs 3]

Page --page comes cut in half (its link to the next page intact); the next
page is held by the simulator and answered --answer-after seconds after it
arrived, or never. --idle sets VANTOR_NG_HTTP_IDLE_TIMEOUT. Prints the wall
time of each run (the plug-in started to its exit) and their median.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import tempfile
import threading
import time
import urllib.request

ACCOUNT = {"GUID": "a1b2c3d4e5f60718293a4b5c6d7e8f90", "Name": "Bench", "Owner": "dana@example.com"}
GROUP = {"GUID": "6f195214d8674c679b21656ba127bca1", "Name": "Default"}


def call(url, method, path, body=None):
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(url + path, data=data, method=method)
    if data is not None:
        req.add_header("Content-Type", "application/json")
    with urllib.request.urlopen(req) as answer:
        text = answer.read().decode()
    return json.loads(text) if text else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--page", type=int, default=10)
    parser.add_argument("--answer-after", type=float)
    parser.add_argument("--idle", type=int)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="vantor-bench-")
    token = subprocess.run([args.sim, "--make-token"], check=True, capture_output=True,
                           text=True).stdout.strip()
    instances = 50 * (args.page + 3)
    sim = subprocess.Popen([args.sim, "--port", "0", "--token", token, "--generate",
                            "instances=%d" % instances], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True)
    url = sim.stdout.readline()[len("listening on "):].strip()
    try:
        config = os.path.join(work, "config")
        os.makedirs(config)
        with open(os.path.join(config, "config.json"), "w") as f:
            json.dump({"CloudType": "public", "Region": "us-south", "IAMEndpoint": url,
                       "IAMToken": "Bearer " + token, "IAMRefreshToken": "sim-initial-refresh-token",
                       "Account": ACCOUNT, "ResourceGroup": GROUP}, f)
        env = {"PATH": os.environ.get("PATH", ""), "HOME": work, "LANG": "en_US.UTF-8",
               "QUENORCLOUD_CONFIG_HOME": config, "QUENORCLOUD_VT_NG_API_ENDPOINT": url,
               "IAM_ENDPOINT": url, "RESOURCE_MANAGER_ENDPOINT": url,
               "QUENORCLOUD_PLUGIN_NAMESPACE": "vt-ng", "QUENORCLOUD_CLI": "quenorcloud"}
        if args.idle:
            env["VANTOR_NG_HTTP_IDLE_TIMEOUT"] = str(args.idle)
        times = []
        for _ in range(args.runs):
            call(url, "DELETE", "/sim/faults")
            call(url, "POST", "/sim/faults", {"truncate_page": args.page, "hold_page": args.page + 1})
            done = threading.Event()

            def answer_late():
                # Each call returns once the page is held, or to look at `done`.
                while not done.is_set() and call(url, "GET", "/sim/held?count=1&timeout_ms=200")["held"] == 0:
                    pass
                if not done.wait(args.answer_after):
                    call(url, "DELETE", "/sim/faults")

            late = None
            if args.answer_after is not None:
                late = threading.Thread(target=answer_late)
                late.start()
            start = time.monotonic()
            run = subprocess.run([args.exe, "instances"], stdin=subprocess.DEVNULL,
                                 capture_output=True, env=env, timeout=300)
            took = time.monotonic() - start
            done.set()
            if late:
                late.join()
            if run.returncode != 1 or b"FAILED" not in run.stdout:
                raise SystemExit("unexpected result %d: %r" % (run.returncode, run.stdout[-300:]))
            times.append(took)
        call(url, "DELETE", "/sim/faults")
        print(" ".join("%.2f" % t for t in times), "median %.2f s" % statistics.median(times))
    finally:
        try:
            call(url, "POST", "/sim/shutdown")
            sim.wait(timeout=30)
        except Exception:
            sim.kill()
            sim.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
