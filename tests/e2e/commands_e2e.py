#!/usr/bin/env python3
"""End-to-end tests of the image, instance, action and profile commands.

Runs the real plug-in executable against the local simulator: every case
starts the executable once, with a host configuration that is logged in and
has a region targeted, and checks its exit code, its two output streams and
what reached the simulator (its request log).

    commands_e2e.py --exe PATH/vantor-ng --sim PATH/vantor-sim [unittest options]

The executable is a parameter so that another build (such as a Windows one
under an emulator) runs the same cases.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

EXE = None
SIM = None

ACCOUNT_ID = "a1b2c3d4e5f60718293a4b5c6d7e8f90"
ACCOUNT_NAME = "Dana's Account"
EMAIL = "dana@example.com"
DEFAULT_GROUP = ("6f195214d8674c679b21656ba127bca1", "Default")
PROD_GROUP = "007e1ba3e94e4b38ba6a1acf8b2686b8"

WEB_01 = "ba3b3271-43d7-43b9-ae20-26a1ac01c770"
DB_01 = "b2918eb3-baef-480a-b374-bd6cb12f14e2"
APP_01 = "0e8430fc-fbfa-4ebe-94be-8d5c8a661240"
GPU_01 = "f05899fc-bef5-4316-bb84-912f6bc344db"  # has no actions
PENDING_ACTION = "fa01f4d0-c935-41a4-a74f-4b64657bf2c3"
UBUNTU = "058a87e7-315b-49c8-828f-fc50f88cef01"
LEGACY_IMAGE = "1d1748e7-266f-4701-9c8e-deab9118a06e"
VPC_MAIN = "43c756af-8086-4752-a524-4f55227df246"
SUBNET_MAIN_1 = "1b7b67a8-db07-46c6-bb29-025be54149c4"
KEYS = ("afde61d6-949e-453c-8afc-e17bfee2f974", "2932c369-b765-47c6-abfa-7014c94f0418")
WEB_SG = "ba2b3030-010d-4127-bb6e-1284d480cdd1"


def host_env(home, config_dir, sim_url, lang="en_US.UTF-8"):
    """The environment the host gives the plug-in, every endpoint on the
    simulator; without LANG when `lang` is None. A Windows executable also
    gets the few system variables it cannot start without."""
    env = {
        "PATH": os.environ.get("PATH", ""),
        "HOME": home,
        "QUENORCLOUD_CONFIG_HOME": config_dir,
        "QUENORCLOUD_VT_NG_API_ENDPOINT": sim_url,
        "IAM_ENDPOINT": sim_url,
        "RESOURCE_MANAGER_ENDPOINT": sim_url,
        "QUENORCLOUD_PLUGIN_NAMESPACE": "vt-ng",
        "QUENORCLOUD_CLI": "quenorcloud",
        "QUENORCLOUD_COLOR": "false",
    }
    if lang is not None:
        env["LANG"] = lang
    for name in ("SYSTEMROOT", "TEMP", "TMP"):
        if name in os.environ:
            env[name] = os.environ[name]
    return env


def progress(text):
    return "%s under account %s as user %s...\n" % (text, ACCOUNT_NAME, EMAIL)


class Simulator:
    """One simulator process on a free loopback port."""

    def __init__(self, workdir):
        self.token = subprocess.run([SIM, "--make-token"], check=True, capture_output=True,
                                    text=True).stdout.strip()
        self.log = open(os.path.join(workdir, "sim.log"), "w")
        self.proc = subprocess.Popen([SIM, "--port", "0", "--token", self.token],
                                     stdout=subprocess.PIPE, stderr=self.log, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("listening on "):
            self.proc.kill()
            raise RuntimeError("the simulator did not start: %r" % line)
        self.url = line[len("listening on "):].strip()

    def call(self, method, path, body=None, token=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.url + path, data=data, method=method)
        if token:
            req.add_header("Authorization", "Bearer " + token)
        if data is not None:
            req.add_header("Content-Type", "application/json")
        with urllib.request.urlopen(req) as answer:
            text = answer.read().decode()
        return json.loads(text) if text else None

    def requests(self, service="vpc"):
        return self.call("GET", "/sim/requests?service=" + service) or []

    def clear_requests(self):
        self.call("DELETE", "/sim/requests")

    def faults(self, switches):
        self.call("POST", "/sim/faults", switches)

    def api_list(self, path, key):
        """Every item of a paged VPC list, read directly."""
        items, url = [], "/v1%s?version=2019-01-01" % path
        while url:
            page = self.call("GET", url, token=self.token)
            items += page.get(key) or []
            href = (page.get("next") or {}).get("href")
            url = None
            if href:
                parts = urllib.parse.urlsplit(href)
                query = dict(urllib.parse.parse_qsl(parts.query), version="2019-01-01")
                url = parts.path + "?" + urllib.parse.urlencode(query)
        return items

    def stop(self):
        try:
            self.call("POST", "/sim/shutdown")
            self.proc.wait(timeout=30)
        except Exception:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        self.log.close()


class PluginCase(unittest.TestCase):
    """A simulator and a logged-in host configuration per test class."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="vantor-e2e-")
        cls.sim = Simulator(cls.dir)
        cls.config_dir = os.path.join(cls.dir, "config")
        os.makedirs(cls.config_dir)
        config = {
            "CloudType": "public",
            "Region": "us-south",
            "RegionID": "qvrn:v1:public:quenor:us-south",
            "IAMEndpoint": cls.sim.url,
            "IAMToken": "Bearer " + cls.sim.token,
            "IAMRefreshToken": "sim-initial-refresh-token",
            "Account": {"GUID": ACCOUNT_ID, "Name": ACCOUNT_NAME, "Owner": EMAIL},
            "ResourceGroup": {"GUID": DEFAULT_GROUP[0], "Name": DEFAULT_GROUP[1], "State": "ACTIVE",
                              "Default": True, "QuotaID": ""},
        }
        with open(os.path.join(cls.config_dir, "config.json"), "w") as f:
            json.dump(config, f, indent=2)

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def file(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        return path

    def run_plugin(self, *args, stdin=None):
        """Runs the executable; gives (exit code, standard output, standard
        error). Without `stdin` standard input is at its end at once."""
        env = host_env(self.dir, self.config_dir, self.sim.url)
        done = subprocess.run([EXE, *args], input=(stdin or "").encode(), capture_output=True, env=env,
                              timeout=120)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def vpc_requests(self, method=None, path=None):
        return [r for r in self.sim.requests("vpc")
                if (method is None or r["method"] == method) and (path is None or r["path"] == path)]


def parse_table(text):
    """A list table as (headers, rows of cells), cut at the header's column
    starts: every column is padded to its widest cell."""
    lines = text.split("\n")
    assert lines[-1] == "", "a table ends with a line break"
    header = lines[0]
    starts, i = [], 0
    while i < len(header):
        if header[i] != " " and (i == 0 or header[i - 1:i] == " " and header[i - 3:i] == "   "):
            starts.append(i)
        i += 1
    headers = [header[s:e].strip() for s, e in zip(starts, starts[1:] + [len(header)])]
    rows = [[line[s:e].strip() for s, e in zip(starts, starts[1:] + [len(line)])] for line in lines[1:-1]]
    return headers, rows


def parse_detail(text):
    """A detail view as a list of (label, value); its header line is blank."""
    lines = text.split("\n")
    assert lines[-1] == "" and lines[0].strip() == "", "a detail view starts with a blank header line"
    cut = len(lines[0]) - 3  # label width + three blanks
    return [(line[:cut].strip(), line[cut:].strip()) for line in lines[1:-1]]


class ReadCommands(PluginCase):
    """Listing and viewing: tables, detail views and JSON."""

    def test_lists_collect_every_page_in_order(self):
        cases = [
            (["images"], "/images", "images", "Listing images", ["ID", "Name", "Format", "OS", "Arch", "Created",
                                                                  "Status", "Visibility"]),
            (["instances"], "/instances", "instances", "Listing instances",
             ["ID", "Name", "Address", "Profile", "Image", "Created", "Status", "VPC", "Zone", "Bandwidth",
              "Resource Group"]),
            (["instance-profiles"], "/instance/profiles", "profiles", "Listing server profiles", ["Name", "Family"]),
            (["instance-actions", WEB_01], "/instances/%s/actions" % WEB_01, "actions",
             "Listing actions of instance %s" % WEB_01, ["ID", "Type", "Status", "Created", "Started", "Completed"]),
        ]
        for args, path, key, line, headers in cases:
            with self.subTest(args=args):
                want = self.sim.api_list(path, key)
                self.sim.clear_requests()
                code, out, err = self.run_plugin(*args)
                self.assertEqual((code, err), (0, ""))
                self.assertTrue(out.startswith(progress(line)), out[:200])
                got_headers, rows = parse_table(out[len(progress(line)):])
                self.assertEqual(got_headers, headers)
                ident = "name" if key == "profiles" else "id"
                self.assertEqual([r[0] for r in rows], [item[ident] for item in want])
                # The pages were asked for with their start tokens and nothing else.
                sent = self.vpc_requests("GET", "/v1" + path)
                self.assertEqual(len(sent), max(1, -(-len(want) // 50)))
                # The pages came over the connection kept open from the first one.
                self.assertEqual(len({r["peer"] for r in sent}), 1, [r["peer"] for r in sent])
                for r in sent:
                    query = urllib.parse.parse_qs(r["query"] if isinstance(r["query"], str) else
                                                  urllib.parse.urlencode(r["query"]))
                    self.assertEqual(set(query) - {"start"}, {"version"})

                code, out, err = self.run_plugin(*args, "--json")
                self.assertEqual((code, err), (0, ""))
                self.assertFalse(out.endswith("\n"), "no line break after the JSON")
                self.assertTrue(out.startswith("[\n    {"), out[:40])
                self.assertEqual([item[ident] for item in json.loads(out)], [item[ident] for item in want])

    def test_paging_with_start_tokens_that_need_escaping(self):
        self.sim.faults({"awkward_start_tokens": True})
        try:
            want = [i["id"] for i in self.sim.api_list("/images", "images")]
            code, out, err = self.run_plugin("images", "--json")
        finally:
            self.sim.faults({"awkward_start_tokens": False})
        self.assertEqual((code, err), (0, ""))
        self.assertEqual([i["id"] for i in json.loads(out)], want)

    def test_detail_views(self):
        cases = [
            (["image", UBUNTU], "Getting image %s" % UBUNTU,
             ["ID", "Name", "Format", "Arch", "OS", "OS Vendor", "OS Version", "Created", "Status", "Visibility",
              "File", "File Checksum"], {"ID": UBUNTU, "Name": "ubuntu-18-04-amd64"}),
            # An image without format, file and operating system.
            (["image", LEGACY_IMAGE], "Getting image %s" % LEGACY_IMAGE,
             ["ID", "Name", "Arch", "OS", "OS Vendor", "OS Version", "Created", "Status", "Visibility", "File",
              "File Checksum"], {"OS": "-", "File": "-", "File Checksum": "-"}),
            (["instance", WEB_01], "Getting instance %s" % WEB_01,
             ["ID", "Name", "Profile", "CPU Arch", "CPU Cores", "CPU Frequency", "Memory", "Primary Intf",
              "Primary Address", "Additional Intf", "Address", "Image", "Boot Volume", "Provided By",
              "Additional Volume", "Provided By", "Status", "Created", "VPC", "Zone", "Bandwidth",
              "Resource Group"],
             {"Name": "web-01", "Zone": "us-south-1", "Resource Group": "Default(%s)" % DEFAULT_GROUP[0]}),
            (["instance-action", WEB_01, PENDING_ACTION], "Getting action %s of instance %s" % (PENDING_ACTION, WEB_01),
             ["ID", "Type", "Created", "Started", "Completed", "Status"],
             {"ID": PENDING_ACTION, "Type": "stop", "Status": "pending"}),
            (["instance-profile", "bx2-2x8"], "Getting server profile bx2-2x8", ["Name", "Family"],
             {"Name": "bx2-2x8", "Family": "balanced"}),
        ]
        for args, line, labels, values, in cases:
            with self.subTest(args=args):
                code, out, err = self.run_plugin(*args)
                self.assertEqual((code, err), (0, ""))
                self.assertTrue(out.startswith(progress(line)), out[:200])
                rows = parse_detail(out[len(progress(line)):])
                self.assertEqual([label for label, _ in rows], labels)
                for label, value in values.items():
                    self.assertEqual(dict(rows)[label], value, label)

                code, out, err = self.run_plugin(*args, "--json")
                self.assertEqual((code, err), (0, ""))
                self.assertTrue(out.startswith("{\n    \"") and out.endswith("}"), out[:40])
                record = json.loads(out)
                self.assertEqual(record.get("id", record.get("name")), args[-1])

    def test_action_list_of_an_instance_without_actions_is_null(self):
        code, out, err = self.run_plugin("instance-actions", GPU_01, "--json")
        self.assertEqual((code, out, err), (0, "null", ""))

    def test_service_failures(self):
        cases = [
            (["image", "no-such-image"], "Getting image no-such-image", "", "was not found"),
            (["instance", "no-such-instance"], "Getting instance no-such-instance", "", "was not found"),
        ]
        for args, line, err_want, text in cases:
            with self.subTest(args=args):
                code, out, err = self.run_plugin(*args)
                self.assertEqual(code, 1)
                self.assertEqual(err, err_want)
                self.assertTrue(out.startswith(progress(line) + "FAILED\n"), out)
                self.assertIn(text, out)
                self.assertTrue(out.endswith("\n\n"))

    def test_failed_page_prints_nothing_of_the_list(self):
        self.sim.faults({"status": 503, "count": 1})
        code, out, err = self.run_plugin("images")
        self.assertEqual(code, 1)
        self.assertEqual(err, "FAILED\nFailed to list images.\n\n")
        self.assertTrue(out.startswith(progress("Listing images") + "FAILED\n"), out)
        self.assertNotIn("ubuntu", out)


class GuessedPages(PluginCase):
    """A listing whose page fails while the page after it, asked for on a
    guess before the failure was known, is still on its way."""

    def test_a_failed_page_is_told_without_waiting_for_the_guessed_next_one(self):
        # The seed's 120 instances make three pages: the second comes cut in
        # half (its link to the third intact), the third never comes. The
        # guess for the third starts as the second arrives, the caller's
        # failure a page parse later: a guess given up before its request
        # went out proves nothing, and the case is run again.
        for _ in range(5):
            pages, held = self.fail_on_the_second_page()
            if pages == 3:
                self.assertEqual(held, 1, "the guessed page was no longer on its way when the command ended")
                return
        self.fail("the third page was never asked for on a guess")

    def fail_on_the_second_page(self):
        """Runs `instances` once with the second page cut and the third held;
        gives the number of pages asked for and of answers still held."""
        self.sim.clear_requests()
        self.sim.faults({"clear": True, "truncate_page": 2, "hold_page": 3})
        try:
            env = host_env(self.dir, self.config_dir, self.sim.url)
            env["VANTOR_NG_HTTP_IDLE_TIMEOUT"] = "5"
            done = subprocess.run([EXE, "instances"], stdin=subprocess.DEVNULL, capture_output=True, env=env,
                                  timeout=120)
            ended = time.monotonic()
            held = self.sim.call("GET", "/sim/faults")["held"]
        finally:
            self.sim.call("DELETE", "/sim/faults")
        out, err = done.stdout.decode(), done.stderr.decode()
        self.assertEqual(done.returncode, 1, (out, err))
        self.assertTrue(out.startswith(progress("Listing instances") + "FAILED\n"), out)
        self.assertIn("Invalid response from server", out)
        self.assertEqual(err, "")
        pages = self.vpc_requests("GET", "/v1/instances")
        self.assertGreaterEqual(len(pages), 2)
        # From the arrival of the failing page's request (the simulator logs
        # it on this machine's monotonic clock), well inside the idle limit:
        # start-up, under an emulator above all, is not counted.
        took = ended - pages[1]["received_ms"] / 1000.0
        self.assertLess(took, 3.0, "the failure was told only %.2f s after the failing page was asked for" % took)
        return len(pages), held


class WriteCommands(PluginCase):
    """Creating, changing, deleting and the power actions, with their
    confirmations and refusals."""

    def setUp(self):
        self.sim.clear_requests()

    def test_instance_create_request_bodies(self):
        user_data = self.file("user-data.yaml", '#cloud-config\npackages: ["<nginx>" & more]\n')
        nics = self.file("nics.json", json.dumps([{"name": "eth1", "subnet": {"id": SUBNET_MAIN_1},
                                                   "security_groups": [{"id": WEB_SG}], "port_speed": 1000,
                                                   "unknown": "dropped"}]))
        positional = [VPC_MAIN, "us-south-1", "bx2-2x8", SUBNET_MAIN_1]
        cases = [
            ("full",
             ["vsi-e2e-full", *positional, "1000", "--image-id", UBUNTU, "--key-ids", ",".join(KEYS),
              "--user-data", "@" + user_data, "--network-interface", "@" + nics, "--resource-group-id", PROD_GROUP],
             '{"bandwidth":1000,"image":{"id":"%s"},"keys":[{"id":"%s"},{"id":"%s"}],"name":"vsi-e2e-full",'
             '"network_interfaces":[{"name":"eth1","port_speed":1000,"security_groups":[{"id":"%s"}],'
             '"subnet":{"id":"%s"}}],"primary_network_interface":{"name":"primary","subnet":{"id":"%s"}},'
             '"profile":{"name":"bx2-2x8"},"resource_group":{"id":"%s"},'
             '"user_data":"#cloud-config\\npackages: [\\"\\u003cnginx\\u003e\\" \\u0026 more]\\n",'
             '"vpc":{"id":"%s"},"zone":{"name":"us-south-1"}}'
             % (UBUNTU, KEYS[0], KEYS[1], WEB_SG, SUBNET_MAIN_1, SUBNET_MAIN_1, PROD_GROUP, VPC_MAIN),
             PROD_GROUP),
            ("sparse",
             ["vsi-e2e-sparse", *positional, "0"],
             '{"name":"vsi-e2e-sparse","primary_network_interface":{"name":"primary","subnet":{"id":"%s"}},'
             '"profile":{"name":"bx2-2x8"},"resource_group":{"id":"%s"},"vpc":{"id":"%s"},'
             '"zone":{"name":"us-south-1"}}' % (SUBNET_MAIN_1, DEFAULT_GROUP[0], VPC_MAIN),
             DEFAULT_GROUP[1]),
            ("group by name",
             ["vsi-e2e-named", *positional, "100", "--resource-group-name", "prod", "--user-data", "plain"],
             '{"bandwidth":100,"name":"vsi-e2e-named","primary_network_interface":{"name":"primary",'
             '"subnet":{"id":"%s"}},"profile":{"name":"bx2-2x8"},"resource_group":{"id":"%s"},'
             '"user_data":"plain","vpc":{"id":"%s"},"zone":{"name":"us-south-1"}}'
             % (SUBNET_MAIN_1, PROD_GROUP, VPC_MAIN),
             "prod"),
        ]
        for name, args, body, group in cases:
            with self.subTest(name):
                self.sim.clear_requests()
                code, out, err = self.run_plugin("instance-create", *args, "--json")
                self.assertEqual((code, err), (0, ""), out)
                sent = self.vpc_requests("POST", "/v1/instances")
                self.assertEqual(len(sent), 1)
                self.assertEqual(sent[0]["body"], body)
                created = json.loads(out)
                self.assertEqual(created["name"], args[0])
                self.assertEqual(created["resource_group"]["id"], body.split('"resource_group":{"id":"')[1][:32])

        # Without --json: the progress line names the group, then the view.
        code, out, err = self.run_plugin("instance-create", "vsi-e2e-view", *positional, "100",
                                         "--resource-group-name", "prod")
        self.assertEqual((code, err), (0, ""), out)
        line = progress("Creating instance vsi-e2e-view in resource group prod")
        self.assertTrue(out.startswith(line), out)
        rows = dict(parse_detail(out[len(line):]))
        self.assertEqual(rows["Name"], "vsi-e2e-view")
        self.assertEqual(rows["Resource Group"], "prod(%s)" % PROD_GROUP)

    def test_bad_input_sends_nothing(self):
        positional = ["vsi-bad", VPC_MAIN, "us-south-1", "bx2-2x8", SUBNET_MAIN_1]
        binary = self.file("binary.dat", b"\x7fELF\x80\x81\xfe")
        nic_error = "FAILED\nUnable to unmarshal network interface attachment json: "
        cases = [
            (["instance"], "FAILED\ninstance id is required\n\n"),
            (["instance", WEB_01, "extra"], "FAILED\ninstance id is required\n\n"),
            (["image"], "FAILED\nimage id is required\n\n"),
            (["instance-action", WEB_01], "FAILED\ninstance id and action id are required\n\n"),
            (["instance-profile", "a", "b"], "FAILED\nprofile name is required.\n\n"),
            (["instance-create", *positional], "FAILED\nMissing required parameters. Please check help.\n\n"),
            (["instance-create", *positional, "1000Mbps"],
             "FAILED\nBandwidth should be a number in Mbps. eg: 1000\n\n"),
            (["instance-create", *positional, "100", "--resource-group-id", PROD_GROUP, "--resource-group-name",
              "prod"], "FAILED\nOnly need to specify either '--resource-group-name' or '--resource-group-id'\n\n"),
            (["instance-create", *positional, "100", "--resource-group-name", "no-such-group"],
             "FAILED\nNo resource group found\n\n"),
            (["instance-create", *positional, "100", "--user-data", "@" + os.path.join(self.dir, "missing.yaml")],
             "FAILED\nfailed reading file @%s: " % os.path.join(self.dir, "missing.yaml")),
            (["instance-create", *positional, "100", "--user-data", "@" + binary],
             "FAILED\nThe user data of '--user-data' is not valid UTF-8 text.\n\n"),
            (["instance-create", *positional, "100", "--network-interface", '[{"name":'], nic_error),
            (["instance-create", *positional, "100", "--network-interface", '{"name":"eth1"}'], nic_error),
            (["instance-create", *positional, "100", "--network-interface", ""], nic_error),
            (["instance-update", WEB_01], "FAILED\nPlease pass at least one of the flags.\n\n"),
            (["instance-stop"], "FAILED\ninstance id is required\n\n"),
        ]
        for args, out_start in cases:
            with self.subTest(args=args):
                self.sim.clear_requests()
                code, out, err = self.run_plugin(*args, stdin="y\n")
                self.assertEqual((code, err), (1, ""))
                self.assertTrue(out.startswith(out_start), out)
                self.assertTrue(out.endswith("\n\n"), out)
                self.assertEqual(self.vpc_requests(), [])

    def test_delete_confirmations(self):
        question = "This will delete instance %s and cannot be undone. Continue?> "
        cases = [
            # (answer, exit code, deleted, standard error)
            ("y\n", 0, True, ""),
            ("YES\n", 0, True, ""),
            ("n\n", 0, False, ""),
            ("No\n", 0, False, ""),
            ("\n", 0, False, ""),
            ("maybe\n", 1, False, "input must be 'y', 'n', 'yes' or 'no'\n"),
            (None, 1, False, "Could not read from input: EOF\n"),
        ]
        for answer, code_want, deleted, err_want in cases:
            with self.subTest(answer=answer):
                code, out, err = self.run_plugin("instance-create", "vsi-del", VPC_MAIN, "us-south-1", "bx2-2x8",
                                                 SUBNET_MAIN_1, "100", "--json")
                self.assertEqual(code, 0, out)
                victim = json.loads(out)["id"]
                self.sim.clear_requests()
                code, out, err = self.run_plugin("instance-delete", victim, stdin=answer)
                self.assertEqual((code, err), (code_want, err_want))
                shown = (answer or "\n")
                if deleted:
                    self.assertEqual(out, question % victim + shown +
                                     progress("Deleting instance %s" % victim) +
                                     "OK\nInstance %s is deleted.\n" % victim)
                elif code_want == 0:
                    self.assertEqual(out, question % victim + shown + "Aborted.\n")
                else:
                    self.assertEqual(out, question % victim + shown)
                self.assertEqual(len(self.vpc_requests("DELETE", "/v1/instances/" + victim)), int(deleted))
                if not deleted:
                    self.run_plugin("instance-delete", victim, "-f")

        code, out, err = self.run_plugin("instance-delete", "no-such-instance", "--force")
        self.assertEqual(code, 1)
        self.assertTrue(out.startswith(progress("Deleting instance no-such-instance") + "FAILED\n"), out)

    def test_power_actions_and_their_confirmations(self):
        cases = [
            # (command, answer, flags, exit code, action sent)
            ("instance-start", None, [], 0, "start"),
            ("instance-stop", "y\n", [], 0, "stop"),
            ("instance-stop", "n\n", [], 2, None),
            ("instance-reboot", "\n", [], 2, None),
            ("instance-reboot", "Yes\n", [], 0, "reboot"),
            ("instance-reboot", None, [], 1, None),
            ("instance-stop", "sure\n", [], 1, None),
            ("instance-stop", None, ["-f", "--json"], 0, "stop"),
        ]
        for command, answer, flags, code_want, sent in cases:
            with self.subTest(command=command, answer=answer, flags=flags):
                self.sim.clear_requests()
                code, out, err = self.run_plugin(command, DB_01, *flags, stdin=answer)
                self.assertEqual((code, err), (code_want, ""), out)
                action = command[len("instance-"):]
                asks = command != "instance-start" and "-f" not in flags
                question = "%s server instance: %s?> " % (action, DB_01) if asks else ""
                self.assertTrue(out.startswith(question), out)
                rest = out[len(question):]
                if code_want == 2:
                    self.assertEqual(rest, (answer or "\n") + "Aborted.\n")
                elif code_want == 1:
                    self.assertTrue(rest.startswith((answer or "\n") + "FAILED\n"), rest)
                elif "--json" in flags:
                    self.assertEqual(json.loads(out)["type"], sent)
                else:
                    line = progress("Creating action %s for instance %s" % (action, DB_01))
                    self.assertTrue(rest.startswith((answer or "") + line), rest)
                    self.assertEqual(dict(parse_detail(rest[len((answer or "") + line):]))["Type"], sent)
                posts = self.vpc_requests("POST", "/v1/instances/%s/actions" % DB_01)
                self.assertEqual([p["body"] for p in posts], ['{"type":"%s"}' % sent] if sent else [])

    def test_action_cancel_and_update(self):
        code, out, err = self.run_plugin("instance-action-cancel", WEB_01, PENDING_ACTION, stdin="no\n")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, "This will delete action id %s and cannot be undone. Continue?> no\nAborted.\n"
                         % PENDING_ACTION)
        code, out, err = self.run_plugin("instance-action-cancel", WEB_01, PENDING_ACTION, "-f")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, progress("Deleting action %s from instance %s" % (PENDING_ACTION, WEB_01)) +
                         "OK\nAction %s is deleted.\n" % PENDING_ACTION)
        self.assertEqual(len(self.vpc_requests("DELETE", "/v1/instances/%s/actions/%s" % (WEB_01, PENDING_ACTION))),
                         1)

        self.sim.clear_requests()
        code, out, err = self.run_plugin("instance-update", APP_01, "--name", "app-renamed", "--json")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(json.loads(out)["name"], "app-renamed")
        self.assertEqual([r["body"] for r in self.vpc_requests("PATCH", "/v1/instances/" + APP_01)],
                         ['{"name":"app-renamed"}'])


def main():
    global EXE, SIM
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--exe", required=True, help="the plug-in executable")
    parser.add_argument("--sim", required=True, help="the simulator executable")
    known, rest = parser.parse_known_args()
    EXE, SIM = known.exe, known.sim
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
