#!/usr/bin/env python3
"""Runs kq-fake-hosts as the cross-process tests do: the ports file, the
JSON log read back with an independent parser, the refusal of any address
but 127.0.0.1, and the two ways it stops by itself.

Arguments: the kq-fake-hosts program, then --cloud, or --without-cloud for
a build without the cloud host (which must then refuse --cloud).
"""
import json
import os
import plistlib
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

# Loopback only, whatever proxy the environment names.
OPENER = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def fail(why):
    sys.exit("check_fake_hosts: " + why)


def fetch(url):
    try:
        with OPENER.open(url, timeout=10) as r:
            return r.status, r.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()


def wait_ports(path, proc):
    until = time.monotonic() + 20
    while time.monotonic() < until:
        if os.path.exists(path):
            ports = {}
            with open(path) as f:
                for line in f:
                    name, port = line.split()
                    ports[name] = int(port)
            return ports
        if proc.poll() is not None:
            fail(f"exited with {proc.returncode} before writing its ports")
        time.sleep(0.02)
    fail("no ports file")


def finish(proc, what, seconds=20):
    try:
        out, _ = proc.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        fail(f"did not stop by itself at its {what}")
    if proc.returncode != 0:
        fail(f"exited with {proc.returncode} at its {what}")
    return out


def main(program, cloud_built):
    work = tempfile.mkdtemp(prefix="kq-fake-hosts-")
    folder = os.path.join(work, "files")
    os.makedirs(os.path.join(folder, "ciku"))
    with open(os.path.join(folder, "ciku", "cate_list.ver"), "wb") as f:
        f.write(b"42")

    # Three requests, then it stops by itself.
    ports_file = os.path.join(work, "ports")
    proc = subprocess.Popen([program, "--download", folder, "--stats", "--ports", ports_file,
                             "--max-requests", "3", "--lifetime", "60"], stdout=subprocess.PIPE)
    ports = wait_ports(ports_file, proc)
    if sorted(ports) != ["download", "stats"]:
        fail(f"ports file names {sorted(ports)}")
    stats = f"http://127.0.0.1:{ports['stats']}"
    download = f"http://127.0.0.1:{ports['download']}"
    if fetch(stats + "/day_update.htm?mid=a%26b%20c&pid=x") != (200, b""):
        fail("the statistics host did not answer 200 with an empty body")
    if fetch(download + "/ciku/cate_list.ver") != (200, b"42"):
        fail("the download host did not serve the file")
    if fetch(download + "/ciku/../ports")[0] != 404:
        fail("the download host served a path with '..'")
    lines = finish(proc, "request count").decode("ascii").splitlines()
    log = [json.loads(line) for line in lines]
    if len(log) != 3:
        fail(f"{len(log)} log lines for 3 requests")
    first, second, third = log
    if (first["host"], first["method"], first["path"]) != ("stats", "GET", "/day_update.htm"):
        fail(f"first line {first}")
    if first["query"] != [["mid", "a&b c"], ["pid", "x"]]:
        fail(f"query {first['query']}")
    if not any(k.lower() == "host" for k, _ in first["headers"]) or first["body_base64"] != "":
        fail(f"headers or body of {first}")
    if (second["host"], second["path"]) != ("download", "/ciku/cate_list.ver"):
        fail(f"second line {second}")
    if third["host"] != "download":
        fail(f"third line {third}")

    # Its lifetime, with no request at all.
    ports_file = os.path.join(work, "ports-lifetime")
    proc = subprocess.Popen([program, "--stats", "--ports", ports_file, "--lifetime", "1"],
                            stdout=subprocess.PIPE)
    wait_ports(ports_file, proc)
    if finish(proc, "lifetime") != b"":
        fail("logged requests nobody sent")

    if cloud_built:
        check_cloud(program, work)
    else:
        r = subprocess.run([program, "--cloud", "--ports", os.path.join(work, "ports-nocloud")],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
        if r.returncode != 2:
            fail(f"a build without the cloud host gave {r.returncode} for --cloud")

    # Any other address is refused, and so are bad arguments.
    for args in (["--stats", "--bind", "0.0.0.0"], ["--stats", "--bind", "127.0.0.2"], [],
                 ["--stats", "--lifetime", "0"], ["--stats", "--cloud-settings", "x"]):
        ports_file = os.path.join(work, "ports-refused")
        r = subprocess.run([program, "--ports", ports_file] + args, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=20)
        if r.returncode != 2 or os.path.exists(ports_file):
            fail(f"{args} gave {r.returncode}")

    shutil.rmtree(work)
    cloud = "the cloud host" if cloud_built else "no cloud host in this build"
    print(f"kq-fake-hosts: ports, log, count, lifetime, {cloud} and refusals checked")


def check_cloud(program, work):
    """The cloud host: its settings file, and a request it cannot open,
    logged raw and decoded."""
    ports_file = os.path.join(work, "ports-cloud")
    settings_file = os.path.join(work, "cloud.plist")
    proc = subprocess.Popen([program, "--cloud", "--cloud-settings", settings_file, "--ports", ports_file,
                             "--max-requests", "1"], stdout=subprocess.PIPE)
    ports = wait_ports(ports_file, proc)
    with open(settings_file, "rb") as f:
        settings = plistlib.load(f)
    cloud = f"http://127.0.0.1:{ports['cloud']}"
    if settings.get("CloudURL") != cloud or settings.get("CloudEnabled") is not True:
        fail(f"cloud settings {settings}")
    if len(settings.get("CloudPublicKey", b"")) != 32 or len(settings.get("CloudNonce", "")) != 24:
        fail("the cloud settings lack the key or the nonce")
    request = urllib.request.Request(cloud + "/pinyin_cloud", data=b"not an envelope", method="POST")
    try:
        OPENER.open(request, timeout=10)
        fail("the cloud host accepted garbage")
    except urllib.error.HTTPError as e:
        if e.code != 400:
            fail(f"the cloud host answered garbage with {e.code}")
    log = [json.loads(line) for line in finish(proc, "request count").decode("ascii").splitlines()]
    if [entry["host"] for entry in log] != ["cloud", "cloud"] or log[0].get("path") != "/pinyin_cloud":
        fail(f"cloud log {log}")
    decoded = log[1].get("decoded", {})
    if decoded.get("opened") is not False or decoded.get("version") != 0 or not decoded.get("why"):
        fail(f"decoded line {log[1]}")


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in ("--cloud", "--without-cloud"):
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2] == "--cloud")
