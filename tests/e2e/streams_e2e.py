#!/usr/bin/env python3
"""End-to-end tests of the process at the edges of its standard streams and
its home directory.

A result that could not be written (a full disk, a closed standard output)
must not be reported as done; a closed standard descriptor must not be
taken by a file or socket the run opens; a prompt fed endless input must
give up within its bound; without HOME the configuration goes to the
account's home directory, never into the working directory, and a home that
does not exist is never made.

    streams_e2e.py --exe PATH/vantor-ng --sim PATH/vantor-sim [--windows] [unittest options]

With --windows the executable is the Windows build under wine: the cases
about descriptors and the user database, which are POSIX matters, are left
out.
"""

import argparse
import functools
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import commands_e2e as base  # noqa: E402  (the simulator wrapper)

WINDOWS = False
SAID = "FAILED\nCould not write the result to standard output: "


def posix_only(test):
    """Skips `test` for the Windows build (known only once main has run)."""
    @functools.wraps(test)
    def checked(self, *args):
        if WINDOWS:
            self.skipTest("a POSIX matter")
        return test(self, *args)
    return checked


TRACED = "trace=openat,open,socket,socketpair"


def standard_numbers_taken(trace, work):
    """The lines of an strace log in which a file under `work` or a socket
    got the number 0, 1 or 2. The loader's libraries, opened (and closed
    again) before the program runs, are not the program's."""
    taken = []
    with open(trace) as f:
        for line in f:
            line = line.strip()
            pair = re.search(r"socketpair\(.*\[(\d+), (\d+)\]\) = 0$", line)
            single = re.search(r"= (\d+)$", line)
            if pair:
                numbers = [int(pair.group(1)), int(pair.group(2))]
            elif single and (work in line or "socket(" in line):
                numbers = [int(single.group(1))]
            else:
                continue
            if min(numbers) <= 2:
                taken.append(line)
    return taken


class StreamCase(base.PluginCase):
    def run_to(self, args, stdin=subprocess.DEVNULL, stdout=None, close=(), env=None, cwd=None,
               prefix=(), user=None):
        """Runs the executable with standard output going to `stdout` (a
        path, or captured when None) and the descriptors in `close` closed;
        gives (exit code, standard output, standard error)."""
        run_env = env if env is not None else base.host_env(self.dir, self.config_dir, self.sim.url)

        def child_setup():
            for fd in close:
                os.close(fd)

        out = open(stdout, "wb") if stdout else subprocess.PIPE
        try:
            done = subprocess.run([*prefix, base.EXE, *args], stdin=stdin, stdout=out,
                                  stderr=subprocess.PIPE, env=run_env, cwd=cwd, timeout=60,
                                  preexec_fn=child_setup if close else None, user=user)
        finally:
            if stdout:
                out.close()
        return (done.returncode, (done.stdout or b"").decode(errors="replace"),
                done.stderr.decode(errors="replace"))


class UnwrittenResult(StreamCase):
    def test_a_full_disk_fails_the_command_and_says_so(self):
        for args in (["regions"], ["instances", "--json"], ["SendMetadata"]):
            code, _, err = self.run_to(args, stdout="/dev/full")
            self.assertEqual(code, 1, args)
            self.assertTrue(err.startswith(SAID), "%s: %r" % (args, err))
            self.assertTrue(err.endswith("\n\n"), "%s: %r" % (args, err))
            self.assertEqual(err.count("\n"), 3, "one line of reason: %r" % err)

    def test_the_reason_is_translated_like_every_text(self):
        config = os.path.join(self.config_dir, "config.json")
        with open(config) as f:
            before = f.read()
        try:
            doc = json.loads(before)
            doc["Locale"] = "de_DE"
            with open(config, "w") as f:
                json.dump(doc, f, indent=2)
            code, _, err = self.run_to(["regions"], stdout="/dev/full")
        finally:
            with open(config, "w") as f:
                f.write(before)
        self.assertEqual(code, 1)
        self.assertTrue(err.startswith("FEHLGESCHLAGEN\nDas Ergebnis konnte nicht in die Standardausgabe "
                                       "geschrieben werden: "), err)

    def test_a_failure_keeps_its_code(self):
        code, _, err = self.run_to(["instance", "no-such-instance"], stdout="/dev/full")
        self.assertEqual(code, 1)
        self.assertIn(SAID, err)

    def test_a_broken_pipe_is_not_told(self):
        # The reading end is gone before the program starts, so that no
        # answer can fit into the pipe before it goes.
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            done = subprocess.run([base.EXE, "SendMetadata"], stdout=write_end, stderr=subprocess.PIPE,
                                  env=base.host_env(self.dir, self.config_dir, self.sim.url), timeout=60)
        finally:
            os.close(write_end)
        code, err = done.returncode, done.stderr.decode(errors="replace")
        self.assertNotEqual(code, 0)
        self.assertEqual(err, "", "whoever stopped reading knows")

    def test_standard_output_closed_at_start_gets_no_result(self):
        # Under wine the program is handed a handle that refuses writes.
        reason = "[^\n]+" if WINDOWS else "Bad file descriptor"
        for args in (["regions"], ["SendMetadata"]):
            code, _, err = self.run_to(args, close=(1,))
            self.assertEqual(code, 1, args)
            self.assertRegex(err, "^" + re.escape(SAID) + reason + "\n\n$", args)

    @posix_only
    def test_a_closed_standard_output_is_not_taken_by_a_socket(self):
        if shutil.which("strace") is None:
            self.skipTest("strace is not installed")
        trace = os.path.join(self.dir, "strace")
        env = dict(base.host_env(self.dir, self.config_dir, self.sim.url), ASAN_OPTIONS="detect_leaks=0")
        code, _, err = self.run_to(["regions"], close=(1,), env=env,
                                   prefix=["strace", "-f", "-qq", "-o", trace, "-e", TRACED])
        self.assertEqual(code, 1, err)
        self.assertEqual(standard_numbers_taken(trace, self.dir), [])
        with open(trace) as f:
            self.assertRegex(f.read(), r"socket", "the run did open its connection")

    @posix_only
    def test_standard_error_closed_when_text_must_go_there(self):
        env = dict(base.host_env(self.dir, self.config_dir, self.sim.url), QUENORCLOUD_TRACE="true")
        for args, want in ((["regions"], 1), (["instance", "no-such-instance"], 1)):
            code, out, _ = self.run_to(args, close=(2,), env=env)
            self.assertEqual(code, want, args)
        # The table itself got out whole.
        code, out, _ = self.run_to(["regions"], close=(2,), env=env)
        self.assertIn("us-south", out)


class ClosedDescriptors(unittest.TestCase):
    """All three standard descriptors closed and no config.json yet: the
    files the run opens never get the numbers 0, 1 or 2."""

    @posix_only
    def test_no_file_or_socket_takes_a_standard_number(self):
        if shutil.which("strace") is None:
            self.skipTest("strace is not installed")
        work = tempfile.mkdtemp(prefix="vantor-streams-e2e-")
        try:
            config_dir = os.path.join(work, "config")
            trace = os.path.join(work, "strace")
            env = {"PATH": os.environ.get("PATH", ""), "HOME": work, "QUENORCLOUD_CONFIG_HOME": config_dir,
                   "QUENORCLOUD_TRACE": "true", "ASAN_OPTIONS": "detect_leaks=0"}

            def close_all():
                for fd in (0, 1, 2):
                    os.close(fd)

            done = subprocess.run(["strace", "-f", "-qq", "-o", trace, "-e", TRACED, base.EXE, "regions"], env=env, cwd=work, timeout=60, preexec_fn=close_all)
            self.assertEqual(done.returncode, 1, "not logged in, and nothing could be said")
            self.assertEqual(standard_numbers_taken(trace, work), [])
            with open(os.path.join(config_dir, "config.json")) as f:
                json.load(f)
            self.assertEqual(sorted(os.listdir(work)), ["config", "strace"])
        finally:
            shutil.rmtree(work, ignore_errors=True)


class EndlessAnswer(StreamCase):
    def test_a_prompt_fed_dev_zero_gives_up_and_deletes_nothing(self):
        key = base.KEYS[0]
        with open("/dev/zero", "rb") as zero:
            code, out, err = self.run_to(["key-delete", key], stdin=zero)
        self.assertEqual(code, 1)
        self.assertIn("Could not read from input: the line is longer than 4096 bytes", out + err)
        self.assertEqual([r for r in self.sim.requests("vpc") if r["method"] == "DELETE"], [])
        self.assertIn(key, [k["id"] for k in self.sim.api_list("/keys", "keys")])


class Home(unittest.TestCase):
    def setUp(self):
        if WINDOWS:
            self.skipTest("the home directory of Windows comes from its own variables")
        self.work = tempfile.mkdtemp(prefix="vantor-home-e2e-")
        os.chmod(self.work, 0o777)

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def run_bare(self, env, user=None, exe=None):
        done = subprocess.run([exe or base.EXE, "regions"], stdin=subprocess.DEVNULL, capture_output=True,
                              env=dict({"PATH": os.environ.get("PATH", "")}, **env), cwd=self.work,
                              timeout=60, user=user)
        return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")

    def test_without_home_nothing_is_made_in_the_working_directory(self):
        # An account whose user-database home does not exist: nobody's.
        if os.geteuid() != 0:
            self.skipTest("needs root to run as another account")
        try:
            import pwd
            nobody = pwd.getpwnam("nobody")
        except (ImportError, KeyError):
            self.skipTest("no account nobody")
        if os.path.exists(nobody.pw_dir):
            self.skipTest("nobody's home %s exists" % nobody.pw_dir)
        # The build tree may lie where nobody may not enter (a clone in
        # /root): nobody runs a copy.
        exe_dir = tempfile.mkdtemp(prefix="vantor-home-exe-")
        self.addCleanup(shutil.rmtree, exe_dir, True)
        os.chmod(exe_dir, 0o755)
        exe = shutil.copy(base.EXE, exe_dir)
        try:
            runnable = subprocess.run([exe, "SendMetadata"], user=nobody.pw_uid,
                                      capture_output=True).returncode == 0
        except OSError:
            runnable = False
        if not runnable:
            self.skipTest("the executable is not runnable as nobody")
        for env in ({}, {"HOME": ""}):
            code, out, err = self.run_bare(env, user=nobody.pw_uid, exe=exe)
            self.assertEqual(code, 2, out + err)
            self.assertEqual(err, "configuration error: the home directory %s does not exist\n" % nobody.pw_dir)
            self.assertEqual(os.listdir(self.work), [], "nothing made in the working directory")

    def test_a_missing_home_is_never_made(self):
        missing = os.path.join(self.work, "missing")
        code, out, err = self.run_bare({"HOME": missing})
        self.assertEqual(code, 2, out + err)
        self.assertEqual(err, "configuration error: the home directory %s does not exist\n" % missing)
        self.assertFalse(os.path.exists(missing))
        self.assertEqual(os.listdir(self.work), [])

    def test_an_existing_home_gets_its_configuration_directory(self):
        code, out, err = self.run_bare({"HOME": self.work})
        self.assertEqual(code, 1, out + err)
        self.assertIn("Not logged in", out)
        self.assertTrue(os.path.isfile(os.path.join(self.work, ".stratova", "config.json")))


def main():
    global WINDOWS
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--windows", action="store_true")
    known, rest = parser.parse_known_args()
    base.EXE = os.path.abspath(known.exe)
    base.SIM = os.path.abspath(known.sim)
    WINDOWS = known.windows
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
