#!/usr/bin/env python3
"""End-to-end tests of the key, region, zone, floating-IP, subnet and VPC
commands and of the instance network-interface, floating-IP and
volume-attachment commands.

Runs the real plug-in executable against the local simulator with the
driver of commands_e2e.py. Tables and detail views are compared whole with
the text expected from the simulator's own records; only the relative
times ("6 years ago") are taken from the output, since they depend on the
day the test runs.

    commands2_e2e.py --exe PATH/vantor-ng --sim PATH/vantor-sim [unittest options]
"""

import argparse
import base64
import json
import os
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import commands_e2e as base  # noqa: E402
from commands_e2e import DEFAULT_GROUP, PluginCase, parse_detail, parse_table, progress  # noqa: E402

WEB_01 = base.WEB_01
ETH0 = "3d853812-a09f-451d-b745-05a68788899c"
ETH1 = "a04bfe36-a5f5-4689-957d-bc9b293f6c5c"
WEB_01_FIP = "17e10921-01db-4439-ba80-f2f3e7323a41"
SPARE_FIP = "3fb0904e-79ea-4bf1-a987-a8600deb17df"
GATEWAY_FIP = "d2192a7a-d2f7-413d-9d7e-4e01439bf05a"
DATA_ATTACHMENT = "5601b384-7558-4171-b300-9b395b119ba1"
VPC_DEV = "8cae63b1-6cb1-41c1-a767-159e38acbb51"
SUBNET_MAIN_1 = base.SUBNET_MAIN_1
KEY_LAPTOP = base.KEYS[0]
PROD_GROUP = base.PROD_GROUP
DEV_GROUP = "784a67e558094b84a9face80a096e66d"

# Identifiers that must stay one path segment.
AWKWARD = [("a/b", "a%2Fb"), ("x y", "x%20y"), ("q?z", "q%3Fz"), ("...", "%2E%2E%2E")]


# --- the texts the plug-in should print, made from the API's records -----

def ssh_rsa_key(seed, comment):
    """A public key of the ssh-rsa form (type, exponent, modulus)."""
    def field(data):
        return len(data).to_bytes(4, "big") + data
    modulus = b"\x00\xc1" + bytes((seed * 7 + i) % 256 for i in range(255))
    blob = field(b"ssh-rsa") + field(b"\x01\x00\x01") + field(modulus)
    return "ssh-rsa %s %s" % (base64.b64encode(blob).decode(), comment)


def short(ref):
    return "-" if not ref else "%s(%s-.)" % (ref.get("name", ""), ref.get("id", "")[:8])


def long(ref):
    return "-" if not ref else "%s(%s)" % (ref.get("name", ""), ref.get("id", ""))


def name_of(rec):
    return rec["name"] if rec else "-"


def render_table(headers, rows):
    """A table as the terminal prints it without colour: every column but
    the last padded to its widest cell, three blanks after each cell."""
    widths = [max([len(h)] + [len(r[i]) for r in rows]) for i, h in enumerate(headers)]

    def line(cells):
        padded = [c.ljust(widths[i]) if i < len(cells) - 1 else c for i, c in enumerate(cells)]
        return "".join(p + "   " for p in padded) + "\n"

    return line(headers) + "".join(line(r) for r in rows)


def render_detail(rows):
    return render_table(["", ""], [list(r) for r in rows])


def with_times(expected_rows, got_rows, column):
    """The expected rows with the relative times of the output; each must
    read as a relative time."""
    assert len(expected_rows) == len(got_rows), (expected_rows, got_rows)
    out = []
    for want, got in zip(expected_rows, got_rows):
        assert got[column].endswith(" ago") or got[column] == "now", got[column]
        out.append(want[:column] + [got[column]] + want[column + 1:])
    return out


def target_type_cell(fip):
    target = fip.get("target")
    if not target:
        return "-"
    address = target.get("primary_ipv4_address", "")
    return "intf (%s)" % address if address else "gw"


def fingerprint_cell(fp):
    return fp.split(":")[1][:16] + ".." if ":" in fp else "-"


def cidr_cell(subnet):
    v4, v6 = subnet.get("ipv4_cidr_block", ""), subnet.get("ipv6_cidr_block", "")
    return (v4 + " " if v4 else "") + v6


def same_values(test, ours, theirs):
    """Every key the plug-in wrote holds the API's value (date-times in the
    plug-in's form with milliseconds)."""
    for key, value in ours.items():
        want = theirs.get(key)
        if key.endswith("_at") and isinstance(want, str) and want.endswith("Z") and "." not in want:
            want = want[:-1] + ".000Z"
        if isinstance(value, dict) and isinstance(want, dict):
            same_values(test, value, want)
        elif isinstance(value, list) and isinstance(want, list):
            test.assertEqual(len(value), len(want), key)
            for a, b in zip(value, want):
                if isinstance(a, dict):
                    same_values(test, a, b)
                else:
                    test.assertEqual(a, b, key)
        else:
            test.assertEqual(value, want, key)


class Case(PluginCase):
    def api(self, path):
        return self.sim.call("GET", "/v1%s?version=2019-01-01" % path, token=self.sim.token)

    def check_json(self, out, records, keys):
        """`out` is the records as JSON, four blanks per level, no line
        break after, holding at least `keys` of each record."""
        self.assertFalse(out.endswith("\n"))
        got = json.loads(out)
        self.assertEqual(out, json.dumps(got, indent=4))
        single = not isinstance(records, list)
        for ours, theirs in zip([got] if single else got, [records] if single else records):
            self.assertTrue(set(keys) <= set(ours), (keys, sorted(ours)))
            same_values(self, ours, theirs)
        if not single:
            self.assertEqual(len(got), len(records))


class Lists(Case):
    """Every list command: the whole table, then the JSON."""

    def test_list_tables_and_json(self):
        nic_path = "/instances/%s/network_interfaces" % WEB_01
        cases = [
            (["keys"], "Listing keys", "/keys", "keys", True,
             ["ID", "Name", "Type", "Length", "FingerPrint", "Created", "Resource Group"],
             lambda k: [k["id"], k["name"], k.get("type", ""), str(k.get("length", 0)),
                        fingerprint_cell(k.get("fingerprint", "")), "", short(k.get("resource_group"))],
             ["id", "name", "type", "length", "fingerprint", "public_key", "created_at", "resource_group"]),
            (["floating-ips"], "Listing floating IPs", "/floating_ips", "floating_ips", True,
             ["ID", "Address", "Name", "Target", "Target Type", "Created", "Status", "Zone", "Resource Group"],
             lambda f: [f["id"], f["address"], f["name"], short(f.get("target")), target_type_cell(f), "",
                        f["status"], name_of(f.get("zone")), long(f.get("resource_group"))],
             ["id", "address", "name", "created_at", "status", "zone", "resource_group"]),
            (["subnets"], "Listing subnets", "/subnets", "subnets", True,
             ["ID", "Name", "IPv*", "Subnet CIDR", "Addresses", "ACL", "Gateway", "Created", "Status", "VPC", "Zone",
              "Resource Group"],
             lambda s: [s["id"], s["name"], s["ip_version"], cidr_cell(s),
                        "%d/%d" % (s.get("available_ipv4_address_count", 0), s.get("total_ipv4_address_count", 0)),
                        short(s.get("network_acl")), short(s.get("public_gateway")), "", s["status"],
                        short(s.get("vpc")), name_of(s.get("zone")), short(s.get("resource_group"))],
             ["id", "name", "ipv4_cidr_block", "network_acl", "vpc", "zone", "total_ipv4_address_count"]),
            (["vpcs", "ignored"], "Listing vpcs", "/vpcs", "vpcs", True,
             ["ID", "Name", "Default", "Created", "Status", "Resource Group"],
             lambda v: [v["id"], v["name"], "yes" if v.get("is_default") else "no", "", v["status"],
                        short(v.get("resource_group"))],
             ["id", "name", "created_at", "default_network_acl", "default_security_group", "resource_group"]),
            (["regions"], "Listing regions", "/regions", "regions", False, ["Name", "Endpoint", "Status"],
             lambda r: [r["name"], r["endpoint"], r["status"]], ["name", "endpoint", "href", "status"]),
            (["zones", "us-south"], "Listing zones in region us-south", "/regions/us-south/zones", "zones", False,
             ["Name", "Region", "Status"], lambda z: [z["name"], name_of(z.get("region")), z["status"]],
             ["name", "href", "region", "status"]),
            (["instance-network-interfaces", WEB_01], "Listing network interfaces of instance %s" % WEB_01, nic_path,
             "network_interfaces", False,
             ["ID", "Name", "Type", "Subnet", "Primary Address", "Speed", "FloatIPs", "Created", "Status"],
             lambda n: [n["id"], n["name"], n["type"], short(n.get("subnet")), n["primary_ipv4_address"],
                        str(n.get("port_speed", 0)), "{...}" if n.get("floating_ips") else "-", "", n["status"]],
             ["id", "name", "type", "subnet", "port_speed", "primary_ipv4_address", "security_groups"]),
            (["instance-network-interface-floating-ips", WEB_01, ETH0], "Listing floatingips of instance %s" % WEB_01,
             "%s/%s/floating_ips" % (nic_path, ETH0), "floating_ips", False,
             ["ID", "Address", "Name", "Target", "Target Type", "Created", "Status", "Zone", "Resource Group"],
             lambda f: [f["id"], f["address"], f["name"], short(f.get("target")), target_type_cell(f), "",
                        f["status"], name_of(f.get("zone")), short(f.get("resource_group"))],
             ["id", "address", "name", "target", "zone"]),
            (["instance-volume-attachments", WEB_01], "Listing Vdisks of instance %s" % WEB_01,
             "/instances/%s/volume_attachments" % WEB_01, "volume_attachments", False,
             ["ID", "Name", "Volume", "Created", "Status", "Type"],
             lambda a: [a["id"], a["name"], short(a.get("volume")), "", a["status"], a["type"]],
             ["id", "name", "volume", "status", "type"]),
        ]
        for args, line, path, key, paged, headers, row, json_keys in cases:
            with self.subTest(args=args):
                records = self.sim.api_list(path, key) if paged else self.api(path)[key]
                self.assertTrue(records, "the seed has %s" % key)
                self.sim.clear_requests()
                code, out, err = self.run_plugin(*args)
                self.assertEqual((code, err), (0, ""), out)
                self.assertTrue(out.startswith(progress(line)), out[:300])
                table = out[len(progress(line)):]
                expected = [row(r) for r in records]
                if "Created" in headers:
                    column = headers.index("Created")
                    expected = with_times(expected, parse_table(table)[1], column)
                self.assertEqual(table, render_table(headers, expected))
                # One request per page, and nothing but the start token and the version.
                for r in self.vpc_requests("GET", "/v1" + path):
                    query = urllib.parse.parse_qs(r["query"] if isinstance(r["query"], str) else
                                                  urllib.parse.urlencode(r["query"]))
                    self.assertEqual(set(query) - {"start"}, {"version"})

                code, out, err = self.run_plugin(*args, "--json")
                self.assertEqual((code, err), (0, ""))
                self.check_json(out, records, json_keys)


class Details(Case):
    """Every detail view whole, then its JSON."""

    def test_detail_views_and_json(self):
        nic = "/instances/%s/network_interfaces/%s" % (WEB_01, ETH0)

        def key_rows(k):
            return [("ID", k["id"]), ("Name", k["name"]), ("Type", k["type"]), ("Length", str(k["length"])),
                    ("FingerPrint", k["fingerprint"]), ("Key", k["public_key"]), ("Created", ""),
                    ("Resource Group", long(k.get("resource_group")))]

        def fip_rows(f):
            t = f.get("target")
            rows = [("ID", f["id"]), ("Address", f["address"]), ("Name", f["name"]), ("Target", short(t))]
            if t:
                intf = bool(t.get("primary_ipv4_address"))
                rows += [("Target Type", "intf" if intf else "gw"),
                         ("Target IP", t["primary_ipv4_address"] if intf else "-")]
            else:
                rows += [("Target Type", "-")]
            return rows + [("Created", ""), ("Status", f["status"]), ("Zone", name_of(f.get("zone"))),
                           ("Resource Group", long(f.get("resource_group")))]

        def nic_fip_rows(f):
            t = f.get("target")
            intf = bool(t and t.get("primary_ipv4_address"))
            return [("ID", f["id"]), ("Address", f["address"]), ("Name", f["name"]), ("Target", short(t)),
                    ("Target Type", "-" if not t else ("intf" if intf else "gw")),
                    ("Target IP", "" if not t else (t["primary_ipv4_address"] if intf else "-")),
                    ("Created", ""), ("Status", f["status"]), ("Zone", name_of(f.get("zone"))),
                    ("Resource Group", long(f.get("resource_group")))]

        def subnet_rows(s):
            rows = [("ID", s["id"]), ("Name", s["name"]), ("IPv*", s["ip_version"]),
                    ("IPv4 CIDR", s.get("ipv4_cidr_block") or "-")]
            if s.get("ipv6_cidr_block"):
                rows.append(("IPv6 CIDR", s["ipv6_cidr_block"]))
            rows += [("Addr available", str(s.get("available_ipv4_address_count", 0))),
                     ("Addr Total", str(s.get("total_ipv4_address_count", 0))), ("ACL", long(s.get("network_acl")))]
            if s.get("public_gateway"):
                rows.append(("Gateway", long(s["public_gateway"])))
            return rows + [("Created", ""), ("Status", s["status"]), ("Zone", name_of(s.get("zone"))),
                           ("VPC", long(s.get("vpc"))), ("Resource Group", long(s.get("resource_group")))]

        def vpc_rows(v):
            return [("ID", v["id"]), ("Name", v["name"]), ("Default", "yes" if v.get("is_default") else "no"),
                    ("Resource Group", long(v.get("resource_group"))), ("Created", ""), ("Status", v["status"])]

        def nic_rows(n):
            rows = [("ID", n["id"]), ("Name", n["name"]), ("Type", n["type"]), ("Subnet", long(n.get("subnet"))),
                    ("Speed", str(n.get("port_speed", 0))), ("Primary V4", n["primary_ipv4_address"])]
            for i, a in enumerate(n.get("secondary_addresses") or []):
                rows.append(("Secondary Address" if i == 0 else "", a))
            for i, g in enumerate(n.get("security_groups") or []):
                rows.append(("Security Groups" if i == 0 else "", long(g)))
            return rows + [("Status", n["status"]), ("Created", "")]

        def attachment_rows(a):
            return [("ID", a["id"]), ("Name", a["name"]), ("Volume", long(a.get("volume"))), ("Status", a["status"]),
                    ("Created", ""), ("Type", a["type"])]

        cases = [
            (["key", KEY_LAPTOP], "Getting key %s" % KEY_LAPTOP, "/keys/" + KEY_LAPTOP, key_rows, False),
            (["floating-ip", WEB_01_FIP], "Getting floating IP %s" % WEB_01_FIP, "/floating_ips/" + WEB_01_FIP,
             fip_rows, True),
            (["floating-ip", GATEWAY_FIP], "Getting floating IP %s" % GATEWAY_FIP, "/floating_ips/" + GATEWAY_FIP,
             fip_rows, True),
            (["floating-ip", SPARE_FIP], "Getting floating IP %s" % SPARE_FIP, "/floating_ips/" + SPARE_FIP,
             fip_rows, True),
            (["subnet", SUBNET_MAIN_1], "Getting Subnet %s" % SUBNET_MAIN_1, "/subnets/" + SUBNET_MAIN_1,
             subnet_rows, False),
            (["vpc", VPC_DEV], "Getting vpc %s" % VPC_DEV, "/vpcs/" + VPC_DEV, vpc_rows, False),
            (["region", "jp-tok", "ignored"], "Getting region jp-tok", "/regions/jp-tok",
             lambda r: [("Name", r["name"]), ("Endpoint", r["endpoint"]), ("Status", r["status"])], False),
            (["zone", "us-south", "us-south-3"], "Getting zones us-south-3 in region us-south",
             "/regions/us-south/zones/us-south-3",
             lambda z: [("Name", z["name"]), ("Region", name_of(z.get("region"))), ("Status", z["status"])], False),
            (["instance-network-interface", WEB_01, ETH0],
             "Getting network interface %s of instance %s" % (ETH0, WEB_01), nic, nic_rows, False),
            (["instance-network-interface-floating-ip", WEB_01, ETH0, WEB_01_FIP],
             "Getting floatingip %s of instance %s" % (WEB_01_FIP, WEB_01), nic + "/floating_ips/" + WEB_01_FIP,
             nic_fip_rows, False),
            (["instance-volume-attachment", WEB_01, DATA_ATTACHMENT],
             "Getting Vdisk %s of instance %s" % (DATA_ATTACHMENT, WEB_01),
             "/instances/%s/volume_attachments/%s" % (WEB_01, DATA_ATTACHMENT), attachment_rows, False),
        ]
        for args, line, path, rows_of, wrapped in cases:
            with self.subTest(args=args):
                record = self.api(path)
                code, out, err = self.run_plugin(*args)
                self.assertEqual((code, err), (0, ""), out)
                self.assertTrue(out.startswith(progress(line)), out[:300])
                view = out[len(progress(line)):]
                got = dict(parse_detail(view))
                want = [(label, got["Created"] if label == "Created" else value) for label, value in rows_of(record)]
                if "Created" in got:
                    self.assertTrue(got["Created"].endswith(" ago"), got["Created"])
                # A key text over several lines would continue with empty labels.
                self.assertEqual(view, render_detail(want))

                code, out, err = self.run_plugin(*args, "--json")
                self.assertEqual((code, err), (0, ""))
                if wrapped:
                    # floating-ip writes the whole response object.
                    self.assertEqual(list(json.loads(out)), ["Payload"])
                    self.assertEqual(out, json.dumps(json.loads(out), indent=4))
                    same_values(self, json.loads(out)["Payload"], record)
                else:
                    self.check_json(out, record, [])

    def test_not_found_and_awkward_identifiers_stay_one_segment(self):
        cases = [
            (["key", "%s"], "/v1/keys/%s", "Getting key %s"),
            (["floating-ip", "%s"], "/v1/floating_ips/%s", "Getting floating IP %s"),
            (["subnet", "%s"], "/v1/subnets/%s", "Getting Subnet %s"),
            (["vpc", "%s"], "/v1/vpcs/%s", "Getting vpc %s"),
            (["region", "%s"], "/v1/regions/%s", "Getting region %s"),
            (["zone", "us-south", "%s"], "/v1/regions/us-south/zones/%s", "Getting zones %s in region us-south"),
            (["instance-network-interface", WEB_01, "%s"], "/v1/instances/" + WEB_01 + "/network_interfaces/%s",
             "Getting network interface %s of instance " + WEB_01),
            (["instance-volume-attachment", "%s", "v"], "/v1/instances/%s/volume_attachments/v",
             "Getting Vdisk v of instance %s"),
        ]
        for args, path, line in cases:
            for raw, escaped in AWKWARD:
                with self.subTest(args=args, id=raw):
                    self.sim.clear_requests()
                    code, out, err = self.run_plugin(*[a.replace("%s", raw) for a in args])
                    self.assertEqual(code, 1, out)
                    failed_line = "FAILED\nFailed to get floating IP.\n\n" if args[0] == "floating-ip" else \
                        "FAILED\nFailed to get vpc.\n\n" if args[0] == "vpc" else ""
                    self.assertEqual(err, failed_line)
                    self.assertTrue(out.startswith(progress(line % raw) + "FAILED\n"), out)
                    sent = self.sim.requests("vpc")
                    self.assertEqual(len(sent), 1)
                    self.assertEqual(sent[0]["target"].split("?")[0], path % escaped)


class Writes(Case):
    """Creating, changing and deleting, with the bodies as the simulator
    received them, the confirmations and the refusals."""

    def setUp(self):
        self.sim.clear_requests()

    def bodies(self, method, path):
        return [r["body"] for r in self.vpc_requests(method, path)]

    def test_key_commands(self):
        key_text = ssh_rsa_key(1, "e2e@test") + "\n"
        key_file = self.file("id.pub", key_text)
        code, out, err = self.run_plugin("key-create", "e2e-key", "@" + key_file, "--resource-group-name", "dev",
                                         "--json")
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(self.bodies("POST", "/v1/keys"),
                         ['{"name":"e2e-key","public_key":%s,"resource_group":{"id":"%s"}}'
                          % (json.dumps(key_text), DEV_GROUP)])
        key = json.loads(out)

        self.sim.clear_requests()
        code, out, err = self.run_plugin("key-update", key["id"], "--name", "e2e-key-2")
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(self.bodies("PATCH", "/v1/keys/" + key["id"]), ['{"name":"e2e-key-2"}'])
        line = progress("Updating key %s" % key["id"])
        self.assertTrue(out.startswith(line))
        rows = parse_detail(out[len(line):])
        # The key text with its final line break: the table ends the cell there.
        self.assertEqual(dict(rows)["Name"], "e2e-key-2")
        self.assertEqual(dict(rows)["Resource Group"], "dev(%s)" % DEV_GROUP)

        self.check_delete("key-delete", key["id"], "/v1/keys/" + key["id"],
                          "This will delete key %s and cannot be undone. Continue?> ",
                          "Deleting key %s", "Key %s is deleted.")

        # Inline text, the targeted group.
        self.sim.clear_requests()
        inline = ssh_rsa_key(2, "inline")
        code, out, err = self.run_plugin("key-create", "e2e-inline", inline)
        self.assertEqual((code, err), (0, ""), out)
        self.assertTrue(out.startswith(progress("Creating key e2e-inline in resource group Default")), out)
        self.assertEqual(self.bodies("POST", "/v1/keys"),
                         ['{"name":"e2e-inline","public_key":"%s","resource_group":{"id":"%s"}}'
                          % (inline, DEFAULT_GROUP[0])])
        victim = dict(parse_detail(out[len(progress("Creating key e2e-inline in resource group Default")):]))["ID"]
        self.run_plugin("key-delete", victim, "-f")

    def check_delete(self, command, ident, path, question, line, done):
        """The confirmation answers of a deleting command, the last one
        (forced) deleting `ident`."""
        cases = [
            ("maybe\n", [], 1, question % ident + "maybe\n", "input must be 'y', 'n', 'yes' or 'no'\n"),
            (None, [], 1, question % ident + "\n", "Could not read from input: EOF\n"),
            ("No\n", [], 0, question % ident + "No\nAborted.\n", ""),
            ("\n", [], 0, question % ident + "\nAborted.\n", ""),
            (None, ["-f"], 0, progress(line % ident) + "OK\n" + done % ident + "\n", ""),
        ]
        for answer, flags, code_want, out_want, err_want in cases:
            with self.subTest(command=command, answer=answer, flags=flags):
                self.sim.clear_requests()
                code, out, err = self.run_plugin(command, ident, *flags, stdin=answer)
                self.assertEqual((code, out, err), (code_want, out_want, err_want))
                self.assertEqual(len(self.vpc_requests("DELETE", path)), 1 if flags else 0)

    def test_floating_ip_commands(self):
        cases = [
            (["--zone", "us-south-1"], '{"name":"%s","resource_group":{"id":"%s"},"zone":{"name":"us-south-1"}}',
             DEFAULT_GROUP),
            (["--nic-id", ETH1, "--resource-group-id", PROD_GROUP],
             '{"name":"%s","resource_group":{"id":"%s"},"target":{"id":"' + ETH1 + '"}}', (PROD_GROUP, PROD_GROUP)),
        ]
        made = []
        for flags, body, (group_id, group_label) in cases:
            with self.subTest(flags=flags):
                self.sim.clear_requests()
                name = "e2e-fip-%d" % len(made)
                code, out, err = self.run_plugin("floating-ip-reserve", name, *flags)
                self.assertEqual((code, err), (0, ""), out)
                line = progress("Creating floating IP %s in resource group %s" % (name, group_label))
                self.assertTrue(out.startswith(line), out)
                self.assertEqual(self.bodies("POST", "/v1/floating_ips"), [body % (name, group_id)])
                rows = dict(parse_detail(out[len(line):]))
                self.assertEqual(rows["Name"], name)
                made.append(rows["ID"])

        # The address bound to eth1 goes first, so that the other can move there.
        code, out, err = self.run_plugin("floating-ip-release", made[1], "-f")
        self.assertEqual((code, err), (0, ""), out)
        fip = made[0]
        self.sim.clear_requests()
        code, out, err = self.run_plugin("floating-ip-update", fip, "--nic-id", ETH1, "--json")
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(self.bodies("PATCH", "/v1/floating_ips/" + fip), ['{"target":{"id":"%s"}}' % ETH1])
        self.assertEqual(json.loads(out)["Payload"]["target"]["id"], ETH1)

        self.sim.clear_requests()
        code, out, err = self.run_plugin("floating-ip-update", fip, "--name", "e2e-fip-renamed")
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(self.bodies("PATCH", "/v1/floating_ips/" + fip), ['{"name":"e2e-fip-renamed"}'])
        line = progress("Updating floating IP %s" % fip)
        rows = dict(parse_detail(out[len(line):]))
        self.assertEqual((rows["Name"], rows["Target Type"], rows["Target IP"]), ("e2e-fip-renamed", "intf", "10.240.0.5"))

        self.check_delete("floating-ip-release", fip, "/v1/floating_ips/" + fip,
                          "This will delete Floating IP %s and cannot be undone. Continue?> ",
                          "Deleting floating IP %s", "Floating IP %s is deleted.")

    def test_interface_floating_ip_add_and_remove(self):
        nic = "/v1/instances/%s/network_interfaces/%s/floating_ips/%s" % (WEB_01, ETH1, SPARE_FIP)
        code, out, err = self.run_plugin("instance-network-interface-floating-ip-add", WEB_01, ETH1, SPARE_FIP)
        self.assertEqual((code, err), (0, ""), out)
        line = progress("Creating floatingip %s for instance %s" % (SPARE_FIP, WEB_01))
        self.assertTrue(out.startswith(line), out)
        self.assertEqual(dict(parse_detail(out[len(line):]))["Target Type"], "intf")
        self.assertEqual(self.bodies("PUT", nic), [""])

        code, out, err = self.run_plugin("instance-network-interface-floating-ips", WEB_01, ETH1, "--json")
        self.assertIn(SPARE_FIP, [f["id"] for f in json.loads(out)])

        question = "This will delete floatingip %s and cannot be undone. Continue?> " % SPARE_FIP
        code, out, err = self.run_plugin("instance-network-interface-floating-ip-remove", WEB_01, ETH1, SPARE_FIP,
                                         stdin="n\n")
        self.assertEqual((code, out, err), (0, question + "n\nAborted.\n", ""))
        code, out, err = self.run_plugin("instance-network-interface-floating-ip-remove", WEB_01, ETH1, SPARE_FIP,
                                         stdin="y\n")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, question + "y\n" +
                         progress("Deleting floatingip %s from instance %s" % (SPARE_FIP, WEB_01)) +
                         "OK\nFloatingip %s is deleted.\n" % SPARE_FIP)
        self.assertEqual(len(self.vpc_requests("DELETE", nic)), 1)

    def test_subnet_and_vpc_commands(self):
        code, out, err = self.run_plugin("vpc-create", "e2e-vpc", "--resource-group-name", "prod", "--json")
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(self.bodies("POST", "/v1/vpcs"), ['{"name":"e2e-vpc","resource_group":{"id":"%s"}}'
                                                           % PROD_GROUP])
        vpc = json.loads(out)["id"]

        self.sim.clear_requests()
        code, out, err = self.run_plugin("subnet-create", "e2e-subnet", vpc, "us-south-2", "--ipv4-cidr-block",
                                         "10.240.64.0/28")
        self.assertEqual((code, err), (0, ""), out)
        line = progress("Creating Subnet e2e-subnet in resource group Default")
        self.assertTrue(out.startswith(line), out)
        self.assertEqual(self.bodies("POST", "/v1/subnets"),
                         ['{"ip_version":"ipv4","ipv4_cidr_block":"10.240.64.0/28","name":"e2e-subnet",'
                          '"resource_group":{"id":"%s"},"vpc":{"id":"%s"},"zone":{"name":"us-south-2"}}'
                          % (DEFAULT_GROUP[0], vpc)])
        rows = parse_detail(out[len(line):])
        labels = [label for label, _ in rows]
        # No IPv6 block and no gateway: no rows for them.
        self.assertEqual(labels, ["ID", "Name", "IPv*", "IPv4 CIDR", "Addr available", "Addr Total", "ACL", "Created",
                                  "Status", "Zone", "VPC", "Resource Group"])
        subnet = dict(rows)["ID"]

        self.sim.clear_requests()
        code, out, err = self.run_plugin("subnet-update", subnet, "--name", "e2e-subnet-2", "--json")
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(json.loads(out)["name"], "e2e-subnet-2")
        self.assertEqual(self.bodies("PATCH", "/v1/subnets/" + subnet), ['{"name":"e2e-subnet-2"}'])

        self.sim.clear_requests()
        code, out, err = self.run_plugin("vpc-update", vpc, "--name", "e2e-vpc-2")
        self.assertEqual((code, err), (0, ""), out)
        line = progress("Updating vpc %s" % vpc)
        self.assertEqual(dict(parse_detail(out[len(line):]))["Name"], "e2e-vpc-2")
        self.assertEqual(self.bodies("PATCH", "/v1/vpcs/" + vpc), ['{"name":"e2e-vpc-2"}'])

        self.check_delete("subnet-delete", subnet, "/v1/subnets/" + subnet,
                          "This will delete Subnet %s and cannot be undone. Continue?> ",
                          "Deleting Subnet %s", "Subnet %s is deleted.")
        self.check_delete("vpc-delete", vpc, "/v1/vpcs/" + vpc,
                          "This will delete vpc %s and cannot be undone. Continue?> ",
                          "Deleting vpc %s", "vpc %s is deleted.")

        # The region has its default VPC: the service refuses a second one.
        self.sim.clear_requests()
        code, out, err = self.run_plugin("vpc-create", "e2e-default", "--default")
        self.assertEqual((code, err), (1, "FAILED\nFailed to create vpc.\n\n"))
        self.assertEqual(out, progress("Creating vpc e2e-default in resource group Default") +
                         "FAILED\nThe region has a default VPC already; only one VPC can be the default.\n\n\n")
        self.assertEqual(self.bodies("POST", "/v1/vpcs"),
                         ['{"is_default":true,"name":"e2e-default","resource_group":{"id":"%s"}}' % DEFAULT_GROUP[0]])

    def test_interface_and_attachment_updates(self):
        nic = "/v1/instances/%s/network_interfaces/%s" % (WEB_01, ETH1)
        code, out, err = self.run_plugin("instance-network-interface-update", WEB_01, ETH1, "--name", "eth1-e2e")
        self.assertEqual((code, err), (0, ""), out)
        line = progress("Updating network interface %s of instance %s" % (ETH1, WEB_01))
        self.assertTrue(out.startswith(line), out)
        self.assertEqual(dict(parse_detail(out[len(line):]))["Name"], "eth1-e2e")
        self.assertEqual(self.bodies("PATCH", nic), ['{"name":"eth1-e2e"}'])

        attachment = "/v1/instances/%s/volume_attachments/%s" % (WEB_01, DATA_ATTACHMENT)
        for flags, body in [(["--name", "data-e2e"], '{"name":"data-e2e"}'), ([], "{}")]:
            with self.subTest(flags=flags):
                self.sim.clear_requests()
                code, out, err = self.run_plugin("instance-volume-attachment-update", WEB_01, DATA_ATTACHMENT, *flags,
                                                 "--json")
                self.assertEqual((code, err), (0, ""), out)
                self.assertEqual(json.loads(out)["id"], DATA_ATTACHMENT)
                self.assertEqual(self.bodies("PATCH", attachment), [body])

    def test_bad_input_sends_nothing(self):
        binary = self.file("binary.pub", b"ssh-rsa \xff\xfe\n")
        missing = os.path.join(self.dir, "missing.pub")
        cases = [
            (["key"], "key id is required"),
            (["key-create", "only-name"], "key name and content are required"),
            (["key-create", "n", "@" + missing], "failed reading file @%s: " % missing),
            (["key-create", "n", "@" + binary], "failed reading file @%s: not valid UTF-8 text" % binary),
            (["key-create", "n", "k", "--resource-group-name", "no-such-group"], "No resource group found"),
            (["key-update", "k"], "key name is required"),
            (["key-delete"], "key id is required"),
            (["region"], "region name is required"),
            (["zones", "a", "b"], "region name is required"),
            (["zone", "us-south"], "region name and zone name are required"),
            (["floating-ip"], "floating IP id is required"),
            (["floating-ip-reserve", "n"], "One of these flags is required: zone, nic-id"),
            (["floating-ip-reserve", "n", "--zone", "z", "--nic-id", "i"],
             "Only one of these flags can be used :zone, nic-id"),
            (["floating-ip-reserve", "n", "--zone", "z", "--resource-group-id", "a", "--resource-group-name", "b"],
             "Only need to specify either '--resource-group-name' or '--resource-group-id'"),
            (["floating-ip-update", "f"], "Please pass at least one of the flags"),
            # Both would send the name and drop the move.
            (["floating-ip-update", "f", "--name", "n", "--nic-id", ETH1],
             "Only one of these flags can be used :name, nic-id"),
            (["floating-ip-release"], "floating IP ID is required"),
            (["subnet", "a", "b"], "subnet id is required"),
            (["subnet-create", "a", "b"], "Missing parameters, please check command help"),
            (["subnet-create", "a", "b", "c"], "--ipv4-cidr-block is required"),
            (["subnet-update", "s", "--name", ""], "Please pass at least one of the flags"),
            (["vpc"], "vpc id is required"),
            (["vpc-create"], "vpc name is required."),
            (["vpc-update", "v"], "Please pass at least one of the flags."),
            (["vpc-delete", "a", "b"], "vpc id is required."),
            (["instance-network-interfaces"], "instance id is required."),
            (["instance-network-interface-update", WEB_01, ETH1], "Please pass at least one of the flags."),
            (["instance-network-interface-floating-ip-remove", WEB_01, ETH1],
             "instance id, nic id and address are required."),
            (["instance-volume-attachment", WEB_01], "instance id and attachment id are required."),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.sim.clear_requests()
                code, out, err = self.run_plugin(*args, stdin="y\n")
                self.assertEqual((code, err), (1, ""), out)
                self.assertTrue(out.startswith("FAILED\n" + message), out)
                self.assertTrue(out.endswith("\n\n"), out)
                self.assertEqual(self.vpc_requests(), [])


def main():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--exe", required=True, help="the plug-in executable")
    parser.add_argument("--sim", required=True, help="the simulator executable")
    known, rest = parser.parse_known_args()
    base.EXE, base.SIM = known.exe, known.sim
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
