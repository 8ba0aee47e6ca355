#!/usr/bin/env python3
"""Checks kqsign's commands: a key pair that is never overwritten, a
manifest an independent reader takes (plistlib, hashlib), verification that
refuses a changed package, another version or another key, and refusals of
names and versions the programs would refuse.

Argument: the kqsign program.
"""
import hashlib
import os
import plistlib
import stat
import subprocess
import sys
import tempfile


def run(*args):
    r = subprocess.run(list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return r.returncode, r.stdout


def main(kqsign):
    bad = []

    def expect(what, ok):
        if not ok:
            bad.append(what)

    with tempfile.TemporaryDirectory() as d:
        secret = os.path.join(d, "secret")
        code, out = run(kqsign, "keygen", secret)
        public = out.strip()
        expect("keygen exits 0", code == 0)
        expect("the public key is 64 hex digits", len(public) == 64 and all(c in "0123456789abcdef" for c in public))
        expect("the secret key file is 0600", stat.S_IMODE(os.stat(secret).st_mode) == 0o600)
        with open(secret) as f:
            kept = f.read()
        code, _ = run(kqsign, "keygen", secret)
        expect("a second keygen over the file is refused", code == 1)
        with open(secret) as f:
            expect("the key is kept", f.read() == kept)
        code, out = run(kqsign, "public", secret)
        expect("public gives the same key", code == 0 and out.strip() == public)

        package = os.path.join(d, "kqinput_1.2.0_amd64.deb")
        body = bytes(range(256)) * 1000
        with open(package, "wb") as f:
            f.write(body)
        manifest = os.path.join(d, "im_mac_update.ver")
        code, _ = run(kqsign, "manifest", secret, package, "1.2.0", "https://dl.example/p.deb", "--message", "new",
                      "-o", manifest)
        expect("manifest exits 0", code == 0)
        with open(manifest, "rb") as f:
            m = plistlib.load(f)
        expect("the manifest's values", m.get("version") == "1.2.0" and m.get("filename") == os.path.basename(package)
               and m.get("url") == "https://dl.example/p.deb" and m.get("message") == "new")
        expect("its md5 is the package's", m.get("md5") == hashlib.md5(body).hexdigest())
        expect("its signature is 64 bytes of data", isinstance(m.get("signature"), bytes) and len(m["signature"]) == 64)
        code, out = run(kqsign, "manifest", secret, package, "1.2.0", "https://dl.example/p.deb")
        expect("manifest on standard output", code == 0 and plistlib.loads(out.encode())["version"] == "1.2.0")

        code, _ = run(kqsign, "verify", public, package, manifest)
        expect("the package verifies", code == 0)

        def variant(name, change):
            other = dict(m)
            change(other)
            path = os.path.join(d, name)
            with open(path, "wb") as f:
                plistlib.dump(other, f)
            return path

        code, _ = run(kqsign, "verify", public, package, variant("v", lambda x: x.update(version="1.3.0")))
        expect("another version does not verify", code == 1)
        code, _ = run(kqsign, "verify", public, package, variant("n", lambda x: x.update(filename="other.deb")))
        expect("another file name does not verify", code == 1)
        other = os.path.join(d, "other")
        code, other_public = run(kqsign, "keygen", other)
        code, _ = run(kqsign, "verify", other_public.strip(), package, manifest)
        expect("another key does not verify", code == 1)
        with open(package, "r+b") as f:
            f.seek(1000)
            f.write(b"\xff")
        code, _ = run(kqsign, "verify", public, package, manifest)
        expect("a changed package does not verify", code == 1)

        for version in ("1.2 beta", "", "9" * 33, "1.2;x"):
            code, _ = run(kqsign, "manifest", secret, package, version, "https://dl.example/p.deb")
            expect(f"version {version!r} is refused", code == 1)
        for name in ("../x.deb", ".hidden", "-rf", "a b", ""):
            code, _ = run(kqsign, "manifest", secret, package, "1.2.0", "https://dl.example/p.deb", "--name", name)
            expect(f"name {name!r} is refused", code == 1)
        code, _ = run(kqsign, "manifest", os.path.join(d, "none"), package, "1.2.0", "u")
        expect("a missing secret key is refused", code == 1)
        for args in ((), ("keygen",), ("sign", secret), ("verify", public, package)):
            code, _ = run(kqsign, *args)
            expect(f"{args!r} is a usage error", code == 2)
    if bad:
        sys.exit("\n".join(bad))
    print("kqsign: all checks passed")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
