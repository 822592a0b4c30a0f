#!/usr/bin/env python3
"""Tests of the operations generator: its output for a tiny description
against golden files, the checker's refusals, and the real descriptions.

    python3 codegen/operations_test.py            # run
    python3 codegen/operations_test.py --update   # rewrite the golden files
"""

import copy
import json
import sys
import tempfile
import types
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
DATA = HERE / "testdata" / "operations"
GOLDEN = DATA / "expected"
sys.path.insert(0, str(HERE))

import operations  # noqa: E402
from operations_emitter import ClientEmitter  # noqa: E402


def sample_outputs():
    model_files = json.loads((DATA / "models.json").read_text(encoding="utf-8"))
    models = types.SimpleNamespace(by_name={n: types.SimpleNamespace(file=f) for n, f in model_files.items()})
    client = operations.load(DATA / "sample.json", set(model_files), expect_count=False)
    patterns = json.loads((DATA / "patterns.json").read_text(encoding="utf-8"))
    emitter = ClientEmitter(client, models, patterns, "codegen/testdata/operations/sample.json")
    return emitter.outputs((HERE / "operations_support.h.in").read_text(encoding="utf-8"),
                           (HERE / "operations_support.cc.in").read_text(encoding="utf-8"),
                           (HERE / "operations_conformance_test.cc.in").read_text(encoding="utf-8"))


class Golden(unittest.TestCase):
    def test_sample_matches_golden_files(self):
        outputs = sample_outputs()
        self.assertEqual(sorted(outputs), sorted(p.name for p in GOLDEN.iterdir()),
                         "the set of generated files")
        for name, text in outputs.items():
            with self.subTest(file=name):
                self.assertEqual(text, (GOLDEN / name).read_text(encoding="utf-8"))


class Checker(unittest.TestCase):
    """Each row breaks one rule of the description; the checker must say so."""

    def refuses(self, base_file, mutate):
        raw = json.loads(base_file.read_text(encoding="utf-8"))
        mutate(raw)
        with tempfile.TemporaryDirectory() as d:
            path = Path(d) / base_file.name
            path.write_text(json.dumps(raw), encoding="utf-8")
            with self.assertRaises(operations.DescriptionError) as caught:
                operations.load(path)
        return str(caught.exception)

    def test_refuses_malformed_descriptions(self):
        network = ROOT / "api" / "operations" / "network.json"
        compute = ROOT / "api" / "operations" / "compute.json"

        def op(raw, name):
            return next(o for o in raw["operations"] if o["name"] == name)

        def rec(raw, name):
            return next(r for r in raw["records"] if r["name"] == name)

        rows = [
            ("a name that does not follow from verb and path", network,
             lambda d: op(d, "DeleteFloatingIpsID").update(name="DeleteFloatingIPsID"), "name does not follow"),
            ("a placeholder without its parameter", network,
             lambda d: op(d, "GetSubnetsID")["params"][0].update(key="subnet_id"), "do not match the placeholders"),
            ("parameters out of order", compute,
             lambda d: op(d, "GetKeys")["params"].reverse(), "byte order"),
            ("no version", compute,
             lambda d: op(d, "GetKeysID")["params"].pop(), "Version"),
            ("a success status among the errors", compute,
             lambda d: op(d, "GetKeysID")["errors"].append(204), "error statuses"),
            ("a payload that does not exist", network,
             lambda d: op(d, "GetVpcsID")["success"].update(payload="VPC"), "unknown payload"),
            ("a check without a failure name", network,
             lambda d: rec(d, "PatchVpcsIDBody")["fields"][0].pop("path"), "path missing"),
            ("a pattern on a number", network,
             lambda d: rec(d, "GetVpcsOKBody")["fields"][1]["rules"].append({"pattern": "name"}), "applies to a text"),
            ("a record no operation uses", network,
             lambda d: d["records"].append({"name": "Orphan", "fields": [
                 {"name": "A", "key": "a", "type": "string", "omit": "empty", "rules": []}]}), "used by no operation"),
            ("an operation too few", compute, lambda d: d["operations"].pop(), "operations"),
        ]
        for what, base, mutate, message in rows:
            with self.subTest(what):
                self.assertIn(message, self.refuses(base, mutate))


class Descriptions(unittest.TestCase):
    def test_the_three_clients_hold_97_operations(self):
        counts = {}
        for name in ("compute", "geography", "network"):
            client = operations.load(ROOT / "api" / "operations" / (name + ".json"))
            counts[name] = len(client.operations)
        self.assertEqual(counts, {"compute": 36, "geography": 4, "network": 57})

    def test_every_record_the_operations_name_is_described(self):
        import description
        models = description.load(str(ROOT / "api"), str(ROOT))
        names = {r.name for r in models.records if r.kind == "record"}
        for name in ("compute", "geography", "network"):
            with self.subTest(client=name):
                operations.load(ROOT / "api" / "operations" / (name + ".json"), names)


def update():
    GOLDEN.mkdir(parents=True, exist_ok=True)
    for old in GOLDEN.iterdir():
        old.unlink()
    for name, text in sample_outputs().items():
        (GOLDEN / name).write_text(text, encoding="utf-8", newline="\n")


if __name__ == "__main__":
    if "--update" in sys.argv:
        update()
        sys.exit(0)
    unittest.main()
