#!/usr/bin/env python3
"""Embeds message catalogues into a C++ source file.

Each input JSON file is checked to be a catalogue (an array of objects with
text "id" and "translation"), compressed with gzip (RFC 1952) and written as a
byte array. The generated file defines one function that returns the table of
(asset name, compressed bytes); the asset name is the prefix followed by the
input's file name, always with "/" as separator.

Usage:
  embed_catalogues.py --output FILE --namespace NS --include HEADER
                      --function NAME --prefix PREFIX --banner-source TEXT
                      INPUT...
"""

import argparse
import gzip
import json
import os
import sys


def check_catalogue(path, data):
    try:
        doc = json.loads(data.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError) as e:
        raise SystemExit(f"{path}: not a UTF-8 JSON document: {e}")
    if not isinstance(doc, list):
        raise SystemExit(f"{path}: a catalogue is a JSON array")
    seen = set()
    for n, entry in enumerate(doc):
        if not isinstance(entry, dict) or not isinstance(entry.get("id"), str) \
                or not isinstance(entry.get("translation"), str):
            raise SystemExit(f"{path}: entry {n} needs text \"id\" and \"translation\"")
        if entry["id"] in seen:
            raise SystemExit(f"{path}: id {entry['id']!r} appears twice")
        seen.add(entry["id"])


def c_bytes(blob):
    lines = []
    for i in range(0, len(blob), 16):
        lines.append("    " + ",".join(f"0x{b:02x}" for b in blob[i:i + 16]) + ",")
    return "\n".join(lines)


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("--output", required=True)
    ap.add_argument("--namespace", required=True)
    ap.add_argument("--include", required=True)
    ap.add_argument("--function", required=True)
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--banner-source", required=True)
    ap.add_argument("inputs", nargs="+")
    args = ap.parse_args(argv)

    out = [f"// generated from {args.banner_source} by codegen/embed_catalogues.py, do not edit",
           f"#include \"{args.include}\"",
           "",
           f"namespace {args.namespace} {{",
           "namespace {",
           ""]
    entries = []
    for n, path in enumerate(sorted(args.inputs, key=os.path.basename)):
        with open(path, "rb") as f:
            data = f.read()
        check_catalogue(path, data)
        # mtime 0 keeps the output identical from build to build.
        blob = gzip.compress(data, compresslevel=9, mtime=0)
        out.append(f"constexpr unsigned char kFile{n}[] = {{")
        out.append(c_bytes(blob))
        out.append("};")
        out.append("")
        name = args.prefix + os.path.basename(path)
        entries.append(f"    {{{json.dumps(name)}, kFile{n}, sizeof kFile{n}}},")
    out.append("constexpr vt::sdk::resources::EmbeddedFile kFiles[] = {")
    out.extend(entries)
    out.append("};")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append(f"std::span<const vt::sdk::resources::EmbeddedFile> {args.function}() {{ return kFiles; }}")
    out.append("")
    out.append(f"}}  // namespace {args.namespace}")
    text = "\n".join(out) + "\n"

    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    tmp = args.output + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, args.output)


if __name__ == "__main__":
    main(sys.argv[1:])
