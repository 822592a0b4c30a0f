#!/usr/bin/env python3
"""Golden test of the record generator: generates the C++ of a tiny
description and compares it with the checked-in expected output.

    golden_test.py           compare (the CTest test)
    golden_test.py --update  rewrite the expected output
"""

import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import description  # noqa: E402
from records_emitter import RecordsEmitter  # noqa: E402

GOLDEN = os.path.join(HERE, "golden")
EXPECTED = os.path.join(GOLDEN, "expected")


def generate():
    desc = description.load(os.path.join(GOLDEN, "api"), GOLDEN)
    return RecordsEmitter(desc).outputs()


def main(argv):
    outputs = generate()
    if "--update" in argv:
        os.makedirs(EXPECTED, exist_ok=True)
        for name in os.listdir(EXPECTED):
            os.remove(os.path.join(EXPECTED, name))
        for name, content in outputs.items():
            with open(os.path.join(EXPECTED, name), "w", encoding="utf-8", newline="\n") as fh:
                fh.write(content)
        return 0
    failures = []
    expected_names = set(os.listdir(EXPECTED))
    if expected_names != set(outputs):
        failures.append("file set differs: expected %s, generated %s"
                        % (sorted(expected_names), sorted(outputs)))
    for name in sorted(expected_names & set(outputs)):
        with open(os.path.join(EXPECTED, name), encoding="utf-8") as fh:
            if fh.read() != outputs[name]:
                failures.append("%s differs from the expected output" % name)
    # Refusals: descriptions the C++ engine could not serve fail at build time.
    bad = [
        ('{"records":[{"name":"A","file":"a","fields":[{"name":"X","key":"x","type":"Nope?"}]}]}', "unknown record"),
        ('{"records":[{"name":"A","file":"a","fields":[{"name":"X","key":"x","type":"string","rules":[{"pattern":"^x$"}]}]}]}', "no matcher"),
        ('{"records":[{"name":"A","file":"a","fields":[{"name":"X","key":"x","type":"A?"}]}]}', "cycle"),
        ('{"records":[{"name":"A","file":"a","fields":[{"name":"X","key":"x","type":"int64","rules":[{"pattern":"name"}]}]}]}', "needs a text"),
        ('{"records":[{"name":"A","file":"record","fields":[]}]}', "not allowed"),
        ('{"records":[{"name":"A","file":"a","fields":[{"name":"X","key":"x","type":"string","rules":[{"enum":["a"]},"required"]}]}]}', "first"),
    ]
    with tempfile.TemporaryDirectory() as tmp:
        for text, why in bad:
            path = os.path.join(tmp, "bad.json")
            with open(path, "w", encoding="utf-8") as fh:
                fh.write(text)
            try:
                description.load_files([path], {"name": "^[A-Za-z][-A-Za-z0-9_]*$"}, tmp)
                failures.append("accepted a description with: %s" % why)
            except description.DescriptionError as e:
                if why not in str(e):
                    failures.append("refused %r for another reason: %s" % (why, e))
    for f in failures:
        print("FAIL: " + f)
    if not failures:
        print("golden output matches (%d files)" % len(outputs))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
