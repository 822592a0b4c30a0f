#!/usr/bin/env python3
"""End-to-end tests of the login that the host configuration stores.

The host configuration is shared with the host, other plug-ins and other
runs of this one, and the simulator's IAM (like a real one) invalidates a
refresh token once it has issued a new one. These cases run the real
executable against the simulator and check that a token refresh never loses
the login or another writer's change: killed at every file operation,
with a full or read-only disk, many runs at once, edits during a command,
silent servers, links and modes. Configuration files that are no small
regular files are refused at once and left as they are.

    login_e2e.py --exe PATH/vantor-ng --sim PATH/vantor-sim [--windows] [unittest options]
"""

import argparse
import json
import os
import random
import re
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import commands_e2e as base  # noqa: E402  (the simulator wrapper)

EXE = None
WINDOWS = False
OTHER_KEYS = {
    "CloudType": "public",
    "Region": "us-south",
    "RegionID": "qvrn:v1:public:quenor:us-south",
    "Account": {"GUID": base.ACCOUNT_ID, "Name": base.ACCOUNT_NAME, "Owner": base.EMAIL},
    "ResourceGroup": {"GUID": base.DEFAULT_GROUP[0], "Name": base.DEFAULT_GROUP[1], "State": "ACTIVE",
                      "Default": True, "QuotaID": ""},
    "HostOnlyKey": {"kept": [1, 2, 3]},
}
KILLED = (-9, 128 + 9)


class LoginCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="vantor-login-e2e-")
        cls.sim = base.Simulator(cls.dir)

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def setUp(self):
        self.config_dir = tempfile.mkdtemp(dir=self.dir, prefix="config-")
        self.path = os.path.join(self.config_dir, "config.json")

    # -- helpers --

    def state(self):
        return self.sim.call("GET", "/sim/state")

    def current_pair(self):
        s = self.state()
        return ("Bearer " + s["access_token"], s["refresh_token"])

    def write_config(self, path=None, mode=0o600):
        token, refresh = self.current_pair()
        config = dict(OTHER_KEYS, IAMEndpoint=self.sim.url, IAMToken=token, IAMRefreshToken=refresh)
        path = path or self.path
        with open(path, "w") as f:
            json.dump(config, f, indent=2)
        os.chmod(path, mode)
        return (token, refresh)

    def env(self, **extra):
        env = base.host_env(self.dir, self.config_dir, self.sim.url)
        env.update(extra)
        return env

    def run_plugin(self, *args, prefix=(), timeout=120, **env):
        if prefix:
            # LeakSanitizer cannot work under ptrace (strace): a sanitizer
            # build would fail its exit check there, not the plug-in.
            env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        done = subprocess.run([*prefix, EXE, *args], capture_output=True, env=self.env(**env), timeout=timeout)
        return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")

    def host_rewrite(self, **changes):
        """Rewrites config.json with `changes` as the host does: whole,
        through a rename, without the lock."""
        with open(self.path) as f:
            doc = json.load(f)
        doc.update(changes)
        with open(self.path + ".host", "w") as f:
            json.dump(doc, f)
        os.replace(self.path + ".host", self.path)

    def iam_calls(self):
        return len(self.sim.requests("iam"))

    def stored(self, path=None):
        with open(path or self.path) as f:
            doc = json.load(f)
        for key, value in OTHER_KEYS.items():
            self.assertEqual(doc.get(key), value, "key %s kept" % key)
        return (doc.get("IAMToken"), doc.get("IAMRefreshToken"))

    def leftovers(self):
        return sorted(set(os.listdir(self.config_dir)) - {"config.json", "config.json.lock", ".cf"})

    def expire(self):
        self.sim.faults({"expire_token": True})

    def hold(self, service, **switches):
        """The next `service` request waits until released; a case that
        fails before that leaves no hold to the next one."""
        self.sim.faults(dict(switches, hold=service))
        self.addCleanup(self.sim.faults, {"hold": "", "release": True})

    def wait_held(self, proc):
        """Waits until the simulator holds the request a "hold" switch
        named: the run has got that far, and goes no further until
        released."""
        # Each call returns as soon as a request is held, or after a second
        # to look whether the run has ended instead.
        while self.sim.call("GET", "/sim/held?count=1&timeout_ms=1000")["held"] == 0:
            self.assertIsNone(proc.poll(), "the run ended before its request was held")


class KilledRefresh(LoginCase):
    """A run killed at any point of a refresh leaves the file valid and
    complete, with both tokens old or both new."""

    def check_after_kill(self, before, what):
        after = self.current_pair()
        pair = self.stored()
        self.assertIn(pair, (before, after), "%s: the stored pair matches (old %s, new %s)" % (what, before, after))
        # Only the one fixed-name temporary may be left by a kill between
        # its creation and the rename; the next save removes it.
        self.assertLessEqual(set(self.leftovers()), {"config.json.tmp"}, what)

    def skip_strace(self):
        if WINDOWS:
            self.skipTest("strace sees a Windows program's file operations in wineserver, not in the program")
        if shutil.which("strace") is None:
            self.skipTest("strace is not installed")

    def test_killed_at_every_file_operation(self):
        self.skip_strace()
        paths = [self.config_dir, self.path, self.path + ".tmp", self.path + ".lock"]
        kills = 0
        for syscall in ("openat", "flock", "read", "newfstatat", "lstat", "readlink", "write", "fchmod", "fsync",
                        "close", "rename", "unlink"):
            for when in range(1, 40):
                before = self.write_config()
                self.expire()
                prefix = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + syscall,
                          "-e", "inject=%s:signal=SIGKILL:when=%d" % (syscall, when)]
                for p in paths:
                    prefix += ["-P", p]
                code, out, err = self.run_plugin("regions", prefix=prefix)
                what = "%s #%d" % (syscall, when)
                self.check_after_kill(before, what)
                if code not in KILLED:
                    self.assertEqual(code, 0, "%s: %s%s" % (what, out, err))
                    self.assertEqual(self.stored(), self.current_pair(), what)
                    break
                kills += 1
        self.assertGreaterEqual(kills, 30)
        KilledRefresh.kills = getattr(KilledRefresh, "kills", 0) + kills
        print("\nkilled at %d file operations" % kills, file=sys.stderr)

    def test_killed_at_random_moments(self):
        self.write_config()
        self.expire()
        started = time.monotonic()
        code, out, err = self.run_plugin("regions")
        self.assertEqual(code, 0, out + err)
        span = time.monotonic() - started
        rng = random.Random(19)
        kills = 0
        for i in range(80):
            before = self.write_config()
            self.expire()
            proc = subprocess.Popen([EXE, "regions"], env=self.env(), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            time.sleep(rng.uniform(0, span))
            proc.kill()
            if proc.wait() in KILLED:
                kills += 1
            self.check_after_kill(before, "random kill %d" % i)
        self.assertGreaterEqual(kills, 40)
        print("\nkilled at %d random moments" % kills, file=sys.stderr)

    def test_saving_is_the_next_step_after_the_answer(self):
        self.skip_strace()
        self.write_config()
        self.expire()
        log = os.path.join(self.config_dir, "..", "strace-%d.log" % os.getpid())
        code, out, err = self.run_plugin(
            "regions", prefix=["strace", "-f", "-qq", "-s", "80", "-o", log,
                               "-e", "trace=connect,sendto,write,recvfrom,read,rename,openat"])
        self.assertEqual(code, 0, out + err)
        with open(log) as f:
            lines = f.read().splitlines()
        os.unlink(log)
        asked = next(i for i, l in enumerate(lines) if "POST /identity/token" in l)
        saved = next(i for i, l in enumerate(lines) if "rename(" in l and '"%s.tmp"' % self.path in l)
        self.assertLess(asked, saved)
        between = [l for l in lines[asked + 1:saved] if re.search(r"\b(connect|sendto)\(", l)]
        self.assertEqual(between, [], "nothing is sent between IAM's answer and the save")
        self.assertEqual(self.leftovers(), [])


class SharedFile(LoginCase):
    def test_twenty_pairs_refreshing_at_once(self):
        self.write_config()
        for i in range(20):
            self.expire()
            procs = [subprocess.Popen([EXE, "regions"], env=self.env(), stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE) for _ in range(2)]
            for p in procs:
                out, err = p.communicate(timeout=120)
                self.assertEqual(p.returncode, 0, "pair %d: %s%s" % (i, out.decode(), err.decode()))
            self.assertEqual(self.stored(), self.current_pair(), "pair %d" % i)
        self.assertEqual(self.leftovers(), [])

    def config_after(self, proc):
        """The stored configuration once `proc` has ended, as it must: with 0."""
        out, err = proc.communicate(timeout=120)
        self.assertEqual(proc.returncode, 0, out.decode() + err.decode())
        with open(self.path) as f:
            return json.load(f)

    def test_a_key_added_during_the_command_survives_its_refresh(self):
        self.write_config()
        # The first API request proves the file was read at start-up; the
        # refresh comes only after its answer.
        self.hold("vpc", expire_token=True)
        proc = subprocess.Popen([EXE, "regions"], env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.wait_held(proc)
        self.host_rewrite(AddedDuringCommand="by the host", Locale="de_DE")
        self.sim.faults({"release": True})
        doc = self.config_after(proc)
        self.assertEqual(doc["AddedDuringCommand"], "by the host")
        self.assertEqual(doc["Locale"], "de_DE")
        self.assertEqual(self.stored(), self.current_pair())

    def test_a_rewrite_while_iam_answers_survives_the_refresh(self):
        # The host takes no lock: a "target -r" in another terminal while
        # the IAM answer is awaited.
        self.write_config()
        self.sim.clear_requests()
        self.hold("iam", expire_token=True)
        proc = subprocess.Popen([EXE, "regions"], env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.wait_held(proc)
        self.host_rewrite(AddedWhileIAMAnswers="by the host", Region="eu-de")
        self.sim.faults({"release": True})
        doc = self.config_after(proc)
        self.assertEqual(doc.get("AddedWhileIAMAnswers"), "by the host")
        self.assertEqual(doc.get("Region"), "eu-de")
        self.assertEqual((doc.get("IAMToken"), doc.get("IAMRefreshToken")), self.current_pair())
        self.assertEqual(self.iam_calls(), 1)

    def check_login_kept(self, service):
        """The host's "login" in another terminal, without the lock, lands
        while the run's `service` request is held: the host's tokens and
        account stay as it wrote them, and the run ends on the token IAM
        gave it for its own login (the simulator refuses the host's)."""
        self.write_config()
        self.sim.clear_requests()
        self.hold(service, expire_token=True)
        proc = subprocess.Popen([EXE, "regions"], env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.wait_held(proc)
        self.host_rewrite(IAMToken="Bearer host-login-token", IAMRefreshToken="host-login-refresh",
                          Account={"GUID": "f0e1d2c3b4a5968778695a4b3c2d1e0f", "Name": "Other", "Owner": base.EMAIL})
        with open(self.path, "rb") as f:
            written = f.read()
        self.sim.faults({"release": True})
        out, err = proc.communicate(timeout=120)
        self.assertEqual(proc.returncode, 0, out.decode() + err.decode())
        self.assertIn("us-south", out.decode())
        with open(self.path, "rb") as f:
            self.assertEqual(f.read(), written, "the host's login is left as the host wrote it")
        self.assertEqual(self.iam_calls(), 1)
        self.assertEqual(self.leftovers(), [])

    def test_a_rewrite_while_iam_answers_with_a_login_keeps_that_login(self):
        self.check_login_kept("iam")

    def test_a_login_after_start_up_keeps_the_file_through_the_refresh(self):
        # The run has read the file (its first API request came) and
        # refreshes only once that request is answered.
        self.check_login_kept("vpc")

    def test_a_link_stays_a_link_and_a_mode_stays(self):
        if WINDOWS:
            self.skipTest("POSIX modes and links; the Windows platform tests check access lists and links")
        for mode in (0o640, 0o644):
            dotfiles = tempfile.mkdtemp(dir=self.dir, prefix="dotfiles-")
            target = os.path.join(dotfiles, "config.json")
            if os.path.lexists(self.path):
                os.unlink(self.path)
            self.write_config(path=target, mode=mode)
            os.symlink(target, self.path)
            self.expire()
            code, out, err = self.run_plugin("regions")
            self.assertEqual(code, 0, out + err)
            self.assertTrue(os.path.islink(self.path))
            self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), mode)
            self.assertEqual(self.stored(target), self.current_pair())
            self.assertEqual(sorted(os.listdir(dotfiles)), ["config.json"])

        os.unlink(self.path)
        self.write_config(mode=0o640)
        self.expire()
        code, out, err = self.run_plugin("regions")
        self.assertEqual(code, 0, out + err)
        self.assertEqual(stat.S_IMODE(os.stat(self.path).st_mode), 0o640)
        self.assertEqual(self.leftovers(), [])


class UnsavableFile(LoginCase):
    """With a full disk or a read-only directory IAM is never asked, so the
    stored refresh token stays valid, and the file keeps every byte."""

    def in_mount_namespace(self, setup, cause=None):
        if WINDOWS:
            self.skipTest("wineserver, which opens a Windows program's files, runs outside the mount namespace")
        if os.geteuid() != 0 or shutil.which("unshare") is None:
            self.skipTest("needs root and unshare for a private tmpfs mount (a read-only directory does not "
                          "stop root)")
        if subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode != 0:
            self.skipTest("unshare -m is not permitted here")
        before = self.write_config()
        with open(self.path, "rb") as f:
            original = f.read()
        saved_copy = os.path.join(self.dir, "original-%d.json" % os.getpid())
        with open(saved_copy, "wb") as f:
            f.write(original)
        self.expire()
        self.sim.clear_requests()
        script = f"""
set -e
mount --make-rprivate / 2>/dev/null || true
mount -t tmpfs -o size=128k,mode=0700 tmpfs "$CFG"
cp "$ORIG" "$CFG/config.json"
chmod 600 "$CFG/config.json"
{setup}
set +e
"$EXE" regions > "$OUT" 2>&1
echo "exit=$?" >> "$OUT"
cmp -s "$ORIG" "$CFG/config.json" && echo same >> "$OUT"
ls -A "$CFG" | grep -v -e '^fill$' -e '^config.json.lock$' | tr '\\n' ' ' >> "$OUT"
"""
        out_file = os.path.join(self.dir, "unsavable-%d.txt" % os.getpid())
        env = self.env(CFG=self.config_dir, ORIG=saved_copy, EXE=EXE, OUT=out_file)
        done = subprocess.run(["unshare", "-m", "sh", "-c", script], env=env, capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        with open(out_file) as f:
            result = f.read()
        self.assertIn("configuration error: ", result)
        if cause:
            self.assertIn(cause, result)
            self.assertNotIn("No such file or directory", result)
        self.assertIn("exit=2", result)
        self.assertIn("same", result, "the file keeps every byte")
        self.assertEqual(result.rsplit("\n", 1)[-1].split(), ["config.json"], "nothing else is left")
        self.assertEqual(self.iam_calls(), 0, "IAM was not asked")
        self.assertEqual(self.current_pair()[1], before[1], "the stored refresh token is still the valid one")

    def test_disk_full(self):
        self.in_mount_namespace('dd if=/dev/zero of="$CFG/fill" bs=1k 2>/dev/null || true')

    def test_read_only_directory(self):
        # What cannot be made there (the lock file, the Cloud Foundry
        # file's directory) names the read-only file system, not the "no
        # such file" of a later attempt to open an existing lock file.
        self.in_mount_namespace('mount -o remount,ro "$CFG"', cause=": Read-only file system")


class NotAFile(LoginCase):
    """A configuration file that is no small regular file is refused at
    once with its cause, never read past the size limit and never written
    over."""

    LIMIT = 4 << 20

    def run_measured(self):
        """Exit code, output, and the run's peak resident memory in KiB. A
        run that waits 30 s or grows past 512 MiB is killed and fails, so a
        reader without limits cannot take the machine's memory."""
        out = tempfile.TemporaryFile()
        proc = subprocess.Popen([EXE, "regions"], env=self.env(), stdout=out, stderr=subprocess.STDOUT)
        started = time.monotonic()
        why = None
        while why is None:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                break
            try:
                with open("/proc/%d/status" % proc.pid) as f:
                    rss = next((int(l.split()[1]) for l in f if l.startswith("VmRSS:")), 0)
            except OSError:
                rss = 0
            if rss > 512 << 10:
                why = "grew past 512 MiB"
            elif time.monotonic() - started > 30:
                why = "waits"
            else:
                time.sleep(0.02)
        if why:
            proc.kill()
            _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        text = out.read().decode(errors="replace")
        out.close()
        self.assertIsNone(why, "the run %s: %s" % (why, text))
        return proc.returncode, text, usage.ru_maxrss

    def check_refused(self, cause, baseline):
        code, text, peak = self.run_measured()
        self.assertEqual(code, 2, text)
        self.assertIn("configuration error: ", text)
        self.assertIn(cause, text)
        # Far below what reading the file (or the device) whole would take.
        self.assertLess(peak - baseline, 2 * self.LIMIT // 1024, "peak %d KiB, baseline %d KiB" % (peak, baseline))
        self.assertEqual(self.leftovers(), [])
        self.assertEqual(self.iam_calls(), 0)

    def test_devices_fifos_and_big_files_are_refused(self):
        # The memory of a run that refuses a small broken file, as the
        # measure of the others.
        with open(self.path, "w") as f:
            f.write("{not json")
        code, text, baseline = self.run_measured()
        self.assertEqual(code, 2, text)
        os.unlink(self.path)
        self.sim.clear_requests()

        def clear():
            if os.path.lexists(self.path):
                os.unlink(self.path)

        cases = [("a file one byte over the limit", self.LIMIT + 1), ("a 200 MB file", 200 << 20)]
        for what, size in cases:
            with self.subTest(what):
                clear()
                with open(self.path, "wb") as f:
                    f.write(b"{")
                    f.truncate(size)  # sparse: no disk space taken
                before = os.stat(self.path)
                self.check_refused("config.json: larger than %d bytes" % self.LIMIT, baseline)
                after = os.stat(self.path)
                self.assertEqual((after.st_ino, after.st_size, after.st_mtime_ns),
                                 (before.st_ino, before.st_size, before.st_mtime_ns), "the file is untouched")
        if WINDOWS:
            return  # a FIFO or a Unix device named as a file means nothing to a Windows program
        with self.subTest("a link to /dev/zero"):
            clear()
            os.symlink("/dev/zero", self.path)
            self.check_refused("open %s: not a regular file" % self.path, baseline)
            self.assertEqual(os.readlink(self.path), "/dev/zero")
            self.assertTrue(stat.S_ISCHR(os.stat("/dev/zero").st_mode))
        with self.subTest("a FIFO without a writer"):
            clear()
            os.mkfifo(self.path, 0o600)
            self.check_refused("open %s: not a regular file" % self.path, baseline)
            self.assertTrue(stat.S_ISFIFO(os.lstat(self.path).st_mode))
        clear()


class TrickleServer:
    """Accepts connections and then says nothing, or one byte a second."""

    def __init__(self, trickle):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.url = "http://127.0.0.1:%d" % self.sock.getsockname()[1]
        self.trickle = trickle
        self.stop = threading.Event()
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while not self.stop.is_set():
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    def serve(self, conn):
        try:
            conn.recv(65536)
            data = b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n"
            for i in range(120):
                if self.stop.is_set():
                    break
                if self.trickle:
                    conn.sendall(data[i % len(data):i % len(data) + 1])
                time.sleep(1)
        except OSError:
            pass
        finally:
            conn.close()

    def close(self):
        self.stop.set()
        self.sock.close()


class IdleLimit(LoginCase):
    def test_silent_and_trickling_servers_time_out(self):
        self.write_config()
        for name, trickle, where in (("silent API", False, "api"), ("one byte a second API", True, "api"),
                                     ("silent IAM", False, "iam"), ("one byte a second IAM", True, "iam")):
            if WINDOWS and trickle:
                # Under wine, a server sending one byte a second keeps the
                # WinHTTP transport waiting past the idle limit (open).
                continue
            server = TrickleServer(trickle)
            try:
                extra = {"VANTOR_NG_HTTP_IDLE_TIMEOUT": "2"}
                if where == "api":
                    extra["QUENORCLOUD_VT_NG_API_ENDPOINT"] = server.url
                else:
                    self.expire()
                    extra["IAM_ENDPOINT"] = server.url
                started = time.monotonic()
                code, out, err = self.run_plugin("regions", timeout=60, **extra)
                took = time.monotonic() - started
            finally:
                server.close()
            self.assertNotEqual(code, 0, name)
            # The API's time-out is the service failure's translated message;
            # the refresh names the idle limit in its cause (WinHTTP's own
            # time-out text on Windows).
            want = "Timed out trying to connect" if where == "api" else "idle time-out"
            if WINDOWS and where == "iam":
                want = "operation timed out"
            self.assertIn(want, out + err, name)
            self.assertLess(took, 2 + 5, name)
            print("\n%s: failed after %.1f s" % (name, took), file=sys.stderr)


def main():
    global EXE, WINDOWS
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--windows", action="store_true",
                        help="the executable is the Windows build under wine: cases that need Linux skip")
    known, rest = parser.parse_known_args()
    EXE, base.SIM, WINDOWS = known.exe, known.sim, known.windows
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
