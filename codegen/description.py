"""Loads and checks the record description (api/records/*.json).

The description is the single source of the API records: their fields, JSON
keys, types, when keys are written, validation rules and enumerations. This
module turns it into plain Python objects and refuses anything the C++
engine cannot serve (unknown types, unknown patterns, cycles), so mistakes
show at build time. api/README.md documents the format.
"""

import json
import os
import re
from dataclasses import dataclass, field
from typing import Optional

SCALARS = ("string", "uuid", "int32", "int64", "number", "bool", "date-time",
           "bytes", "raw")
WRITE_MODES = ("omit-empty", "always", "when-present")
# Hand-written headers of src/models; generated files must not shadow them.
RESERVED_FILES = ("record", "date_time", "base64", "validation", "patterns",
                  "start_up", "enum_tables", "models", "record_index")


class DescriptionError(Exception):
    pass


@dataclass
class TypeRef:
    """A field type: a scalar, a record, or a list or map of another type."""
    kind: str                      # a scalar name, "record", "list" or "map"
    optional: bool = False         # may be absent (std::optional)
    record: Optional[str] = None   # kind == "record"
    element: Optional["TypeRef"] = None  # kind in ("list", "map")

    def records(self):
        """Names of the records this type refers to."""
        if self.kind == "record":
            return [self.record]
        if self.element is not None:
            return self.element.records()
        return []

    def __str__(self):
        if self.kind == "list":
            return "[%s]" % self.element
        if self.kind == "map":
            return "{%s}" % self.element
        base = self.record if self.kind == "record" else self.kind
        return base + ("?" if self.optional else "")


@dataclass
class Rule:
    kind: str        # required, pattern, format, enum, minimum, maximum,
                     # multiple_of, nested, items
    value: object = None  # pattern text, format name, enum values, bound


@dataclass
class Field:
    name: str        # the C++ member name
    key: str         # the JSON key
    type: TypeRef
    write: str       # one of WRITE_MODES
    rules: list
    report: str      # the name failures are reported under
    doc: str = ""

    def rule(self, kind):
        for r in self.rules:
            if r.kind == kind:
                return r
        return None

    @property
    def enum(self):
        r = self.rule("enum")
        return r.value if r else None


@dataclass
class Record:
    name: str
    file: str
    source: str      # the description file, relative to the project
    doc: str = ""
    fields: list = field(default_factory=list)
    embeds: Optional[str] = None  # a record whose fields come first
    error_text: bool = False      # declares Error(), written by hand
    kind: str = "record"          # "record" or "text"
    enum: Optional[list] = None   # kind == "text": the allowed values

    def own_dependencies(self):
        deps = []
        if self.embeds:
            deps.append(self.embeds)
        for f in self.fields:
            deps.extend(f.type.records())
        return deps


@dataclass
class Description:
    patterns: dict            # alias -> expression
    records: list             # in description order
    by_name: dict

    def files(self):
        """File names in first-seen order, each with its records."""
        out = {}
        for r in self.records:
            out.setdefault(r.file, []).append(r)
        return out

    def all_fields(self, record):
        """The fields of a record with those it embeds first."""
        fields = []
        if record.embeds:
            fields.extend(self.all_fields(self.by_name[record.embeds]))
        fields.extend(record.fields)
        return fields

    def enum_fields(self):
        """(record, field) of every enumeration, in description order."""
        out = []
        for r in self.records:
            if r.kind == "text":
                out.append((r, None))
            for f in r.fields:
                if f.enum is not None:
                    out.append((r, f))
        return out


_TYPE_RE = re.compile(r"^([A-Za-z][A-Za-z0-9_-]*)(\?)?$")


def parse_type(text, where):
    text = text.strip()
    if text.startswith("[") and text.endswith("]"):
        return TypeRef("list", optional=True, element=parse_type(text[1:-1], where))
    if text.startswith("{") and text.endswith("}"):
        return TypeRef("map", optional=True, element=parse_type(text[1:-1], where))
    m = _TYPE_RE.match(text)
    if not m:
        raise DescriptionError("%s: cannot read the type %r" % (where, text))
    name, optional = m.group(1), bool(m.group(2))
    if name in SCALARS:
        # raw is always optional: a JSON null makes it absent
        return TypeRef(name, optional=optional or name == "raw")
    if not name[0].isupper():
        raise DescriptionError("%s: unknown type %r" % (where, name))
    return TypeRef("record", optional=optional, record=name)


def _rule(raw, where, patterns):
    if isinstance(raw, str):
        if raw in ("required", "nested", "items"):
            return Rule(raw)
        raise DescriptionError("%s: unknown rule %r" % (where, raw))
    if not isinstance(raw, dict) or len(raw) != 1:
        raise DescriptionError("%s: a rule is a word or an object of one key" % where)
    (kind, value), = raw.items()
    if kind == "pattern":
        expr = patterns.get(value, value)
        if expr not in patterns.values():
            raise DescriptionError("%s: pattern %r has no matcher; add it to "
                                   "api/patterns.json and src/models/patterns" % (where, value))
        return Rule("pattern", expr)
    if kind == "format":
        if value not in ("uuid", "date-time"):
            raise DescriptionError("%s: unknown format %r" % (where, value))
        return Rule("format", value)
    if kind == "enum":
        if not isinstance(value, list) or not value:
            raise DescriptionError("%s: enum needs a list of values" % where)
        return Rule("enum", value)
    if kind in ("minimum", "maximum", "multiple_of"):
        if not isinstance(value, (int, float)) or isinstance(value, bool):
            raise DescriptionError("%s: %s needs a number" % (where, kind))
        return Rule(kind, value)
    raise DescriptionError("%s: unknown rule %r" % (where, kind))


def _check_rules(f, where):
    t = f.type
    kinds = [r.kind for r in f.rules]
    if "required" in kinds and kinds.index("required") != 0:
        raise DescriptionError("%s: required must come first" % where)
    for r in f.rules:
        k = r.kind
        if k in ("pattern",) and t.kind not in ("string", "uuid"):
            raise DescriptionError("%s: a pattern needs a text" % where)
        if k == "format" and t.kind not in ("string", "uuid", "date-time"):
            raise DescriptionError("%s: a format needs a text or date-time" % where)
        if k == "enum":
            if t.kind in ("string", "uuid"):
                ok = all(isinstance(v, str) for v in r.value)
            elif t.kind in ("int32", "int64"):
                ok = all(isinstance(v, int) and not isinstance(v, bool) for v in r.value)
            else:
                ok = False
            if not ok:
                raise DescriptionError("%s: enum values do not fit the type %s" % (where, t))
        if k in ("minimum", "maximum", "multiple_of") and t.kind not in ("int32", "int64", "number"):
            raise DescriptionError("%s: %s needs a number" % (where, k))
        if k == "nested" and t.kind != "record":
            raise DescriptionError("%s: nested needs a record" % where)
        if k == "items" and not (t.kind == "list" and t.element.kind == "record"):
            raise DescriptionError("%s: items needs a list of records" % where)
        if k == "required" and t.kind == "raw":
            raise DescriptionError("%s: raw values take no rules" % where)


def _load_record(raw, source, patterns):
    where = "%s: %s" % (source, raw.get("name", "?"))
    for k in raw:
        if k not in ("name", "file", "doc", "fields", "path", "embeds", "error_text",
                     "kind", "enum"):
            raise DescriptionError("%s: unknown key %r" % (where, k))
    name = raw["name"]
    if not re.match(r"^[A-Z][A-Za-z0-9]*$", name):
        raise DescriptionError("%s: a record name is upper camel case" % where)
    file = raw["file"]
    if not re.match(r"^[a-z][a-z0-9_]*$", file) or file in RESERVED_FILES:
        raise DescriptionError("%s: file %r is not allowed" % (where, file))
    rec = Record(name=name, file=file, source=source, doc=raw.get("doc", ""),
                 embeds=raw.get("embeds"), error_text=bool(raw.get("error_text", False)),
                 kind=raw.get("kind", "record"))
    if rec.kind == "text":
        values = raw.get("enum")
        if not values or not all(isinstance(v, str) for v in values):
            raise DescriptionError("%s: a text type needs an enum of texts" % where)
        rec.enum = values
        return rec
    prefix = raw.get("path", "")
    keys = set()
    names = set()
    for fr in raw.get("fields", []):
        fwhere = "%s.%s" % (where, fr.get("name", "?"))
        for k in fr:
            if k not in ("name", "key", "type", "write", "rules", "report", "doc"):
                raise DescriptionError("%s: unknown key %r" % (fwhere, k))
        write = fr.get("write", "omit-empty")
        if write not in WRITE_MODES:
            raise DescriptionError("%s: unknown write mode %r" % (fwhere, write))
        f = Field(name=fr["name"], key=fr["key"], type=parse_type(fr["type"], fwhere),
                  write=write,
                  rules=[_rule(r, fwhere, patterns) for r in fr.get("rules", [])],
                  report=fr.get("report", prefix + fr["key"]), doc=fr.get("doc", ""))
        if f.key in keys or f.name in names:
            raise DescriptionError("%s: key or name repeated" % fwhere)
        keys.add(f.key)
        names.add(f.name)
        _check_rules(f, fwhere)
        rec.fields.append(f)
    return rec


def load(api_dir, project_dir=None):
    """Reads api_dir/patterns.json and every api_dir/records/*.json."""
    project_dir = project_dir or os.path.dirname(os.path.abspath(api_dir))
    with open(os.path.join(api_dir, "patterns.json"), encoding="utf-8") as fh:
        patterns = json.load(fh)
    records_dir = os.path.join(api_dir, "records")
    paths = sorted(os.path.join(records_dir, n) for n in os.listdir(records_dir)
                   if n.endswith(".json"))
    return load_files(paths, patterns, project_dir)


def load_files(paths, patterns, project_dir):
    records = []
    for path in paths:
        source = os.path.relpath(path, project_dir).replace(os.sep, "/")
        with open(path, encoding="utf-8") as fh:
            try:
                doc = json.load(fh)
            except json.JSONDecodeError as e:
                raise DescriptionError("%s: %s" % (source, e))
        for raw in doc.get("records", []):
            records.append(_load_record(raw, source, patterns))
    by_name = {}
    for r in records:
        if r.name in by_name:
            raise DescriptionError("%s: record %s defined twice" % (r.source, r.name))
        by_name[r.name] = r
    desc = Description(patterns=patterns, records=records, by_name=by_name)
    _check_references(desc)
    return desc


def _check_references(desc):
    file_source = {}
    for r in desc.records:
        if file_source.setdefault(r.file, r.source) != r.source:
            raise DescriptionError("file %s is described in two files" % r.file)
        for dep in r.own_dependencies():
            if dep not in desc.by_name or desc.by_name[dep].kind != "record":
                raise DescriptionError("%s: %s refers to unknown record %s" % (r.source, r.name, dep))
        if r.embeds:
            base = desc.by_name[r.embeds]
            own = {f.key for f in r.fields}
            if own & {f.key for f in desc.all_fields(base)}:
                raise DescriptionError("%s: %s repeats a key of %s" % (r.source, r.name, base.name))
    # No cycles between records (a record is held inside its parent) nor
    # between files (headers include each other).
    order_records(desc, desc.records)
    file_deps = {}
    for r in desc.records:
        for dep in r.own_dependencies():
            other = desc.by_name[dep].file
            if other != r.file:
                file_deps.setdefault(r.file, set()).add(other)
    _topo(list(desc.files()), lambda f: sorted(file_deps.get(f, ())), "files")


def _topo(items, deps_of, what):
    order, state = [], {}

    def visit(x, path):
        if state.get(x) == "done":
            return
        if state.get(x) == "busy":
            raise DescriptionError("%s form a cycle: %s" % (what, " -> ".join(path + [x])))
        state[x] = "busy"
        for d in deps_of(x):
            visit(d, path + [x])
        state[x] = "done"
        order.append(x)

    for x in items:
        visit(x, [])
    return order


def order_records(desc, records):
    """The records with every record after those it holds or embeds."""
    names = [r.name for r in records]
    inside = set(names)
    order = _topo(names, lambda n: [d for d in desc.by_name[n].own_dependencies() if d in inside],
                  "records")
    return [desc.by_name[n] for n in order]
