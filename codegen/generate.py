#!/usr/bin/env python3
"""Generates C++ from the API description.

    generate.py records --api DIR --out DIR [--source-root DIR]
    generate.py records --api DIR --list

`records` writes the API records into --out (files whose content did not
change are left alone, so the build does not redo them); --list prints the
names of the files it would write, one a line, for the build to know them.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import description  # noqa: E402
from records_emitter import RecordsEmitter  # noqa: E402


def write_outputs(outputs, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for name, content in sorted(outputs.items()):
        path = os.path.join(out_dir, name)
        try:
            with open(path, encoding="utf-8") as fh:
                if fh.read() == content:
                    continue
        except FileNotFoundError:
            pass
        tmp = path + ".tmp"
        with open(tmp, "w", encoding="utf-8", newline="\n") as fh:
            fh.write(content)
        os.replace(tmp, path)


def main(argv):
    p = argparse.ArgumentParser()
    p.add_argument("what", choices=["records"])
    p.add_argument("--api", required=True, help="the api/ directory")
    p.add_argument("--out", help="output directory")
    p.add_argument("--source-root", help="paths in banners are relative to this")
    p.add_argument("--list", action="store_true", help="print the output file names")
    args = p.parse_args(argv)
    try:
        desc = description.load(args.api, args.source_root)
    except (description.DescriptionError, OSError, KeyError) as e:
        print("generate.py: %s" % e, file=sys.stderr)
        return 1
    outputs = RecordsEmitter(desc).outputs()
    if args.list:
        for name in sorted(outputs):
            print(name)
        return 0
    if not args.out:
        p.error("--out is needed")
    write_outputs(outputs, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
