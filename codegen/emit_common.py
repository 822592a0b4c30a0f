"""Text helpers shared by the records and the operations generators."""

from __future__ import annotations

from pathlib import Path


def banner(source: str) -> str:
    return "// generated from %s, do not edit\n" % source


def cpp_string(s: str) -> str:
    """A C++ string literal of `s` (ASCII kept, everything else escaped)."""
    out = ['"']
    for ch in s:
        if ch in '"\\':
            out.append("\\" + ch)
        elif " " <= ch <= "~":
            out.append(ch)
        else:
            for b in ch.encode("utf-8"):
                out.append('\\x%02x""' % b)
    out.append('"')
    return "".join(out)


def json_quoted(s: str) -> str:
    """`s` as a JSON string literal, exactly as the project's JSON writer
    quotes it (json::AppendQuoted), so that records can write their keys
    without quoting them at run time."""
    out = ['"']
    for ch in s:
        cp = ord(ch)
        if ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\r":
            out.append("\\r")
        elif ch == "\t":
            out.append("\\t")
        elif (cp < 0x20 or ch in "<>&" or 0x80 <= cp <= 0x9F or cp in (0x2028, 0x2029)
              or 0x202A <= cp <= 0x202E or 0x2066 <= cp <= 0x2069):
            out.append("\\u%04x" % cp)
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def record_methods(name: str, checks, q: str = "", embeds: str | None = None) -> list[str]:
    """The definitions of `Validate` (the checks of `checks` in order, after
    the embedded record's own), `MarshalBinary` and `UnmarshalBinary` of a
    record. `q` qualifies the record engine's names where the code stands
    outside its namespace ("vm::")."""
    out = []
    if not checks and not embeds:
        out.append("%sValidation %s::Validate(const %sFormatRegistry&) const { return {}; }\n\n" % (q, name, q))
    else:
        out.append("%sValidation %s::Validate(const %sFormatRegistry& formats) const {\n" % (q, name, q))
        out.append("  std::vector<%sValidationError> failures;\n" % q)
        if embeds:
            out.append("  if (auto r = %s::Validate(formats); !r) failures.push_back(std::move(r).error());\n"
                       % embeds)
        for f in checks:
            out.append("  if (auto e = validate%s(formats)) failures.push_back(std::move(*e));\n" % f.name)
        out.append("  return %sCollect(std::move(failures));\n}\n\n" % q)
    out.append("%sResult<std::string> %s::MarshalBinary() const { return %sEncode(*this); }\n\n" % (q, name, q))
    out.append("%sResult<void> %s::UnmarshalBinary(std::string_view bytes) {\n" % (q, name))
    out.append("  auto fresh = %sDecode<%s>(bytes);\n" % (q, name))
    out.append("  if (!fresh) return std::unexpected(std::move(fresh.error()));\n")
    out.append("  *this = std::move(*fresh);\n  return {};\n}\n")
    return out


def write_outputs(outputs: dict[str, str], out_dir) -> None:
    """Writes each output under `out_dir`; a file that already holds the
    same text is left untouched, so that the build does not redo what
    depends on it."""
    out = Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    for name, content in sorted(outputs.items()):
        path = out / name
        try:
            if path.read_text(encoding="utf-8") == content:
                continue
        except FileNotFoundError:
            pass
        tmp = path.with_name(path.name + ".tmp")
        tmp.write_text(content, encoding="utf-8", newline="\n")
        tmp.replace(path)


def list_or_write(outputs: dict[str, str], args, parser) -> int:
    """The end of a generator run: with --list the names it would write, one
    a line; else the outputs written into --out."""
    if args.list:
        for name in sorted(outputs):
            print(name)
        return 0
    if not args.out:
        parser.error("--out is needed")
    write_outputs(outputs, args.out)
    return 0
