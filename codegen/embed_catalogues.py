#!/usr/bin/env python3
"""Embeds message catalogues into a C++ source file.

Each input JSON file is checked to be a catalogue (an array of objects with
text "id" and "translation") and written twice:

- compressed with gzip (RFC 1952) as a byte array, the file as shipped; the
  function --function returns the table of (asset name, compressed bytes);
- as a lookup table ready to use: one text holding every id and translation
  and an array of offsets into it, sorted by id (byte order) for a binary
  search; the function --tables-function returns the tables by asset name.
  The English catalogue (en_US) translates every id to itself (checked
  here), so its table holds only the ids.

The asset name is the prefix followed by the input's file name, always with
"/" as separator. Nothing of it is parsed or inflated when the program runs.

Usage:
  embed_catalogues.py --output FILE --namespace NS --include HEADER
                      --function NAME --tables-function NAME
                      --prefix PREFIX --banner-source TEXT INPUT...
"""

import argparse
import gzip
import json
import os
import sys


ENGLISH = "en_US.all.json"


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
        if os.path.basename(path) == ENGLISH and entry["translation"] != entry["id"]:
            raise SystemExit(f"{path}: the English text of {entry['id']!r} must equal its id")
    return doc


def c_bytes(blob):
    lines = []
    for i in range(0, len(blob), 16):
        lines.append("    " + ",".join(f"0x{b:02x}" for b in blob[i:i + 16]) + ",")
    return "\n".join(lines)


def c_text(blob):
    """A C string literal of `blob` (bytes), in lines; UTF-8 stays as it is."""
    lines = []
    line = []
    width = 0
    for b in blob:
        if b == 0x22 or b == 0x5c:
            piece = "\\" + chr(b)
        elif b < 0x20 or b == 0x7f or b == 0x3f:
            # Octal with three digits cannot run into a following digit; "?"
            # is escaped so that no "??" sequence ever forms.
            piece = f"\\{b:03o}"
        else:
            piece = None
        if piece is None:
            line.append(b)
            width += 1
        else:
            line.extend(piece.encode("ascii"))
            width += len(piece)
        if width >= 96 and b < 0x80:
            lines.append(line)
            line = []
            width = 0
    if line or not lines:
        lines.append(line)
    return "\n".join('    "' + bytes(l).decode("utf-8") + '"' for l in lines)


def lookup_table(n, doc, english):
    """The text and sorted offset table of catalogue `doc`."""
    entries = sorted(doc, key=lambda e: e["id"].encode("utf-8"))
    text = bytearray()
    rows = []
    for e in entries:
        id_bytes = e["id"].encode("utf-8")
        id_at = len(text)
        text += id_bytes
        if english:
            tr_at, tr_len = id_at, len(id_bytes)
        else:
            tr_bytes = e["translation"].encode("utf-8")
            tr_at, tr_len = len(text), len(tr_bytes)
            text += tr_bytes
        rows.append(f"    {{{id_at}, {len(id_bytes)}, {tr_at}, {tr_len}}},")
    if len(text) >= 1 << 32:
        raise SystemExit("a catalogue's texts must stay below 4 GiB")
    out = [f"constexpr char kText{n}[] =", c_text(bytes(text)) + ";"]
    if rows:
        out.append(f"constexpr vt::sdk::resources::CompiledEntry kEntries{n}[] = {{")
        out.extend(rows)
        out.append("};")
    return out


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("--output", required=True)
    ap.add_argument("--namespace", required=True)
    ap.add_argument("--include", required=True)
    ap.add_argument("--function", required=True)
    ap.add_argument("--tables-function", required=True)
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--banner-source", required=True)
    ap.add_argument("inputs", nargs="+")
    args = ap.parse_args(argv)

    out = [f"// generated from {args.banner_source} by codegen/embed_catalogues.py, do not edit",
           f"#include \"{args.include}\"",
           "",
           "// The catalogues' texts are single literals of some ten kilobytes.",
           "#pragma GCC diagnostic ignored \"-Woverlength-strings\"",
           "",
           f"namespace {args.namespace} {{",
           "namespace {",
           ""]
    entries = []
    tables = []
    for n, path in enumerate(sorted(args.inputs, key=os.path.basename)):
        with open(path, "rb") as f:
            data = f.read()
        doc = check_catalogue(path, data)
        # mtime 0 keeps the output identical from build to build.
        blob = gzip.compress(data, compresslevel=9, mtime=0)
        out.append(f"constexpr unsigned char kFile{n}[] = {{")
        out.append(c_bytes(blob))
        out.append("};")
        out.append("")
        name = args.prefix + os.path.basename(path)
        entries.append(f"    {{{json.dumps(name)}, kFile{n}, sizeof kFile{n}}},")
        out.extend(lookup_table(n, doc, os.path.basename(path) == ENGLISH))
        out.append("")
        rows = f"kEntries{n}" if doc else "nullptr"
        tables.append(f"    {{{json.dumps(name)}, kText{n}, {rows}, {len(doc)}}},")
    out.append("constexpr vt::sdk::resources::EmbeddedFile kFiles[] = {")
    out.extend(entries)
    out.append("};")
    out.append("")
    out.append("constexpr vt::sdk::resources::CompiledCatalogue kTables[] = {")
    out.extend(tables)
    out.append("};")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append(f"std::span<const vt::sdk::resources::EmbeddedFile> {args.function}() {{ return kFiles; }}")
    out.append(f"std::span<const vt::sdk::resources::CompiledCatalogue> {args.tables_function}() {{ return kTables; }}")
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
