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
from emit_common import list_or_write  # noqa: E402
from records_emitter import RecordsEmitter  # noqa: E402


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
    return list_or_write(RecordsEmitter(desc).outputs(), args, p)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
