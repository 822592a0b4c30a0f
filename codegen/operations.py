#!/usr/bin/env python3
"""Operations of the VPC API: loading and checking their description.

The description (api/operations/<client>.json) lists, per service client, every
operation with its verb, path template, parameters, body and declared statuses,
plus the inline records (request bodies, list pages, links, list items) that
the operations define in place. This module loads it into plain objects and
refuses anything malformed, so that the C++ emitter can trust what it gets.

    python3 codegen/operations.py check api/operations/*.json
    python3 codegen/operations.py generate --description api/operations/compute.json \
        --api api --out DIR [--source-root DIR] [--list]

`generate` writes the client's C++ into --out (files whose content did not
change are left alone); --list prints the names of the files it would write.
"""

from __future__ import annotations

import dataclasses
import json
import re
import sys
from pathlib import Path

# Status codes an operation may declare, with the suffix of their record names.
STATUS_NAMES = {
    200: "OK",
    201: "Created",
    204: "NoContent",
    400: "BadRequest",
    404: "NotFound",
    500: "InternalServerError",
    504: "GatewayTimeout",
}
SUCCESS_STATUSES = {200, 201, 204}
METHODS = {"GET", "POST", "PUT", "PATCH", "DELETE"}

# Words written in capitals when they stand alone in a name (NetworkACLID),
# but not inside a longer word (NetworkAcls, FloatingIps).
INITIALISMS = {"id", "acl", "ip"}

# Records that the API records description owns; an inline record may point
# to them, and a success record may carry one as its payload.
MODEL_RECORDS = {
    "AddressPrefix", "DefaultSecurityGroup", "FloatingIP", "Image", "ImageFromServerTemplate",
    "Instance", "InstanceAction", "InstanceInitialization", "InstanceNetworkInterface",
    "InstanceProfile", "InstanceVolumeAttachment", "Key", "NameReference", "NetworkACL",
    "NetworkACLRule", "Next", "PublicGateway", "Quorlerror", "Region", "SecurityGroup",
    "SecurityGroupRule", "ServerNetworkInterface", "Subnet", "Vpc", "Zone",
}

SCALAR_TYPES = {"string", "string?", "uuid", "int64", "int64?", "int32", "bool", "bool?", "any"}
PARAM_TYPES = {"string", "string?", "int32?"}
OMIT_RULES = {"never", "absent", "empty"}
NAMED_PATTERNS = {"name", "link"}

EXPECTED_COUNTS = {"compute": 36, "geography": 4, "network": 57}

PLACEHOLDER = re.compile(r"\{([a-z_]+)\}")


class DescriptionError(Exception):
    pass


@dataclasses.dataclass
class Param:
    name: str
    location: str  # "path" or "query"
    key: str
    type: str


@dataclasses.dataclass
class Body:
    field: str
    type: str
    held: str  # "value": always sent; "optional": sent when present


@dataclasses.dataclass
class Response:
    status: int
    record: str
    payload: str | None  # None: a record without fields, the body is not read
    location: bool = False

    @property
    def is_error(self) -> bool:
        return self.status not in SUCCESS_STATUSES


@dataclasses.dataclass
class Operation:
    name: str
    method: str
    path: str
    params: list[Param]
    body: Body | None
    success: Response
    errors: list[Response]

    @property
    def path_params(self) -> list[Param]:
        return [p for p in self.params if p.location == "path"]

    @property
    def query_params(self) -> list[Param]:
        return [p for p in self.params if p.location == "query"]

    @property
    def responses(self) -> list[Response]:
        return sorted([self.success, *self.errors], key=lambda r: r.status)


@dataclasses.dataclass
class Rule:
    kind: str  # required, nested, items, pattern, format, enum, min, max
    value: object = None


@dataclasses.dataclass
class Field:
    name: str
    key: str
    type: str
    omit: str
    rules: list[Rule]
    path: str | None

    @property
    def is_list(self) -> bool:
        return self.type.startswith("[")

    @property
    def element(self) -> str:
        return self.type[1:-1] if self.is_list else self.type


@dataclasses.dataclass
class Record:
    name: str
    fields: list[Field]


@dataclasses.dataclass
class Client:
    name: str
    interface: str | None
    api_version: str
    operations: list[Operation]
    records: list[Record]

    def record(self, name: str) -> Record | None:
        for r in self.records:
            if r.name == name:
                return r
        return None


def camel_word(word: str) -> str:
    if word in INITIALISMS:
        return word.upper()
    return word[:1].upper() + word[1:]


def camel(text: str) -> str:
    """Upper camel case of a wire name: "network_acl.id" -> "NetworkACLID"."""
    return "".join(camel_word(w) for w in re.split(r"[._/]", text) if w)


def operation_name(method: str, path: str) -> str:
    parts = [method.capitalize()]
    for segment in path.strip("/").split("/"):
        m = PLACEHOLDER.fullmatch(segment)
        parts.append(camel(m.group(1) if m else segment))
    return "".join(parts)


def _fail(where: str, message: str) -> None:
    raise DescriptionError(f"{where}: {message}")


def _parse_rule(where: str, raw: object) -> Rule:
    if isinstance(raw, str):
        if raw not in ("required", "nested", "items"):
            _fail(where, f"unknown rule {raw!r}")
        return Rule(raw)
    if not isinstance(raw, dict) or len(raw) != 1:
        _fail(where, f"a rule is a word or a one-key object, not {raw!r}")
    (kind, value), = raw.items()
    if kind == "pattern":
        if not isinstance(value, str) or (value not in NAMED_PATTERNS and not value.startswith("^")):
            _fail(where, f"pattern must be 'name', 'link' or an anchored expression, not {value!r}")
    elif kind == "format":
        if value != "uuid":
            _fail(where, f"unknown format {value!r}")
    elif kind == "enum":
        if not isinstance(value, list) or not value or len(set(map(str, value))) != len(value):
            _fail(where, "enum needs a non-empty list of distinct values")
    elif kind in ("min", "max"):
        if not isinstance(value, int) or isinstance(value, bool):
            _fail(where, f"{kind} needs a whole number")
    else:
        _fail(where, f"unknown rule {kind!r}")
    return Rule(kind, value)


def _parse_field(where: str, raw: dict) -> Field:
    for k in ("name", "key", "type", "omit", "rules"):
        if k not in raw:
            _fail(where, f"field lacks {k!r}")
    unknown = set(raw) - {"name", "key", "type", "omit", "rules", "path"}
    if unknown:
        _fail(where, f"unknown keys {sorted(unknown)}")
    where = f"{where}.{raw['name']}"
    if raw["omit"] not in OMIT_RULES:
        _fail(where, f"omit must be one of {sorted(OMIT_RULES)}")
    rules = [_parse_rule(where, r) for r in raw["rules"]]
    return Field(raw["name"], raw["key"], raw["type"], raw["omit"], rules, raw.get("path"))


def _parse_operation(where: str, raw: dict) -> Operation:
    unknown = set(raw) - {"name", "method", "path", "params", "body", "success", "errors"}
    if unknown:
        _fail(where, f"unknown keys {sorted(unknown)}")
    name = raw["name"]
    where = f"{where}.{name}"
    params = []
    for p in raw["params"]:
        ptype = p.get("type", "string")
        params.append(Param(p["name"], p["in"], p["key"], ptype))
    body = None
    if raw.get("body") is not None:
        b = raw["body"]
        body = Body(b["field"], b["type"], b["held"])
    s = raw["success"]
    status = s["status"]
    if status not in STATUS_NAMES:
        _fail(where, f"undeclarable status {status}")
    success = Response(status, name + STATUS_NAMES[status], s["payload"], bool(s.get("location", False)))
    errors = []
    for e in raw["errors"]:
        if e not in STATUS_NAMES:
            _fail(where, f"undeclarable status {e}")
        errors.append(Response(e, name + STATUS_NAMES[e], "Quorlerror"))
    return Operation(name, raw["method"], raw["path"], params, body, success, errors)


def load(path: str | Path, model_records: set[str] | None = None, expect_count: bool = True) -> Client:
    """Reads and checks one client's description. `model_records` names the
    API records that exist (default: the list above); `expect_count` checks
    the client's number of operations."""
    path = Path(path)
    try:
        raw = json.loads(path.read_text(encoding="utf-8"))
    except (OSError, json.JSONDecodeError) as e:
        raise DescriptionError(f"{path}: {e}") from e
    where = path.name
    ops = [_parse_operation(where, o) for o in raw["operations"]]
    records = []
    for r in raw["records"]:
        rw = f"{where}.{r['name']}"
        records.append(Record(r["name"], [_parse_field(rw, f) for f in r["fields"]]))
    client = Client(raw["client"], raw.get("interface"), raw["api_version"], ops, records)
    check(client, where, model_records if model_records is not None else MODEL_RECORDS, expect_count)
    return client


def _check_operation(op: Operation, where: str) -> None:
    where = f"{where}.{op.name}"
    if op.method not in METHODS:
        _fail(where, f"unknown method {op.method}")
    if operation_name(op.method, op.path) != op.name:
        _fail(where, f"name does not follow from {op.method} {op.path} "
                     f"(expected {operation_name(op.method, op.path)})")
    names = [p.name for p in op.params]
    if names != sorted(names) or len(set(names)) != len(names):
        _fail(where, "parameters must be unique and in byte order of their names")
    placeholders = PLACEHOLDER.findall(op.path)
    if len(set(placeholders)) != len(placeholders):
        _fail(where, "a placeholder occurs twice in the path")
    path_keys = [p.key for p in op.path_params]
    if sorted(path_keys) != sorted(placeholders):
        _fail(where, f"path parameters {path_keys} do not match the placeholders {placeholders}")
    for p in op.params:
        if p.location not in ("path", "query"):
            _fail(where, f"parameter {p.name} is neither in the path nor in the query")
        if p.type not in PARAM_TYPES:
            _fail(where, f"parameter {p.name} has unknown type {p.type}")
        if p.location == "path" and p.type != "string":
            _fail(where, f"path parameter {p.name} must be a text")
        expected = camel(p.key)
        if p.name != expected:
            _fail(where, f"parameter {p.name} does not follow from its key {p.key!r} (expected {expected})")
        if p.type == "int32?" and p.key != "limit":
            _fail(where, "only limit is an integer query value")
    version = [p for p in op.params if p.name == "Version"]
    if not version or version[0].location != "query" or version[0].key != "version" or version[0].type != "string":
        _fail(where, "every operation carries the text Version under the query key version")
    if op.body is not None:
        if op.method not in ("POST", "PATCH", "PUT"):
            _fail(where, f"a {op.method} request carries no body")
        if op.body.held not in ("value", "optional"):
            _fail(where, "body.held must be 'value' or 'optional'")
        if op.body.field not in ("Body", "RequestBody", "AddressPoolPrefixTemplate", "AddressPoolPrefixPatch"):
            _fail(where, f"unexpected body field {op.body.field}")
        if op.body.field in names:
            _fail(where, "the body field clashes with a parameter")
    if op.success.status not in SUCCESS_STATUSES:
        _fail(where, f"success status {op.success.status} is no success")
    if op.success.payload is None and op.success.status != 204:
        _fail(where, "only a 204 record may be without a payload")
    if op.success.location and op.success.status == 204:
        _fail(where, "a 204 record carries no Location")
    codes = [e.status for e in op.errors]
    if codes != sorted(set(codes)) or any(c in SUCCESS_STATUSES for c in codes):
        _fail(where, "error statuses must be distinct error codes in ascending order")


def _check_type(client: Client, models: set[str], where: str, t: str) -> None:
    if t.startswith("["):
        if not t.endswith("]"):
            _fail(where, f"malformed list type {t}")
        inner = t[1:-1]
        if inner == "string":
            return
        t = inner
    if t in SCALAR_TYPES:
        return
    if t in models or client.record(t) is not None:
        return
    _fail(where, f"unknown type {t}")


def _is_record_type(client: Client, models: set[str], t: str) -> bool:
    return t in models or client.record(t) is not None


def _check_record(client: Client, models: set[str], rec: Record, where: str) -> None:
    where = f"{where}.{rec.name}"
    if not rec.fields:
        _fail(where, "a record without fields")
    names = [f.name for f in rec.fields]
    keys = [f.key for f in rec.fields]
    if len(set(names)) != len(names) or len(set(keys)) != len(keys):
        _fail(where, "field names and keys must be unique")
    for f in rec.fields:
        fw = f"{where}.{f.name}"
        _check_type(client, models, fw, f.type)
        element_is_record = _is_record_type(client, models, f.element) and f.element != "string"
        kinds = [r.kind for r in f.rules]
        if len(set(kinds)) != len(kinds):
            _fail(fw, "a rule kind occurs twice")
        if "required" in kinds and kinds[0] != "required":
            _fail(fw, "required must be the first rule")
        if "nested" in kinds and (f.is_list or not element_is_record):
            _fail(fw, "nested applies to a record field")
        if "items" in kinds and not (f.is_list and element_is_record):
            _fail(fw, "items applies to a list of records")
        if f.is_list and element_is_record and "items" not in kinds and f.element not in models:
            _fail(fw, "a list of inline records is always checked item by item")
        for r in f.rules:
            if r.kind in ("pattern", "format") and f.type not in ("string", "string?", "uuid"):
                _fail(fw, f"{r.kind} applies to a text")
            if r.kind in ("min", "max") and f.type not in ("int64", "int64?"):
                _fail(fw, f"{r.kind} applies to a number")
            if r.kind == "enum":
                want = int if f.type in ("int64", "int64?") else str
                if f.type not in ("string", "string?", "int64", "int64?") or \
                        any(not isinstance(v, want) or isinstance(v, bool) for v in r.value):
                    _fail(fw, "enum values must have the field's type")
            if r.kind == "format" and f.type != "uuid":
                _fail(fw, "format uuid applies to a uuid field")
        own = [k for k in kinds if k not in ("nested", "items")]
        if own and not f.path:
            _fail(fw, "a field with its own checks names its failures: path missing")
        if not own and f.path:
            _fail(fw, "path given for a field that has no checks of its own")
        if f.omit == "absent" and f.type in ("string", "uuid", "int64", "int32", "bool") :
            _fail(fw, "omit 'absent' needs an optional value, a record or a list")
        if f.type == "any" and f.omit != "absent":
            _fail(fw, "an any-value field is left out when absent or null")


def check(client: Client, where: str, models: set[str] = MODEL_RECORDS, expect_count: bool = True) -> None:
    if expect_count and client.name not in EXPECTED_COUNTS:
        _fail(where, f"unknown client {client.name}")
    if client.api_version != "2019-01-01":
        _fail(where, "the API version is 2019-01-01")
    names = [op.name for op in client.operations]
    if len(set(names)) != len(names):
        _fail(where, "operation names must be unique")
    if client.interface is not None and names != sorted(names):
        # The interfaces list their methods in byte order of the names.
        _fail(where, "operations must be in byte order of their names")
    for op in client.operations:
        _check_operation(op, where)
    rec_names = [r.name for r in client.records]
    if len(set(rec_names)) != len(rec_names):
        _fail(where, "record names must be unique")
    for name in rec_names:
        if name in models:
            _fail(where, f"inline record {name} shadows an API record")
        if name in {r.record for op in client.operations for r in op.responses}:
            _fail(where, f"inline record {name} shadows a response record")
    for rec in client.records:
        _check_record(client, models, rec, where)
    # Every payload and body resolves, and every inline record is reachable.
    reachable: set[str] = set()

    def visit(t: str | None) -> None:
        if t is None:
            return
        t = t[1:-1] if t.startswith("[") else t
        rec = client.record(t)
        if rec is None or rec.name in reachable:
            return
        reachable.add(rec.name)
        for f in rec.fields:
            visit(f.type)

    for op in client.operations:
        for r in op.responses:
            if r.payload is not None and not _is_record_type(client, models, r.payload):
                _fail(where, f"{op.name}: unknown payload {r.payload}")
            visit(r.payload)
        if op.body is not None:
            if not _is_record_type(client, models, op.body.type):
                _fail(where, f"{op.name}: unknown body {op.body.type}")
            if op.body.held == "value" and op.body.type in models:
                _fail(where, f"{op.name}: a body held by value is an inline record")
            visit(op.body.type)
    unused = set(rec_names) - reachable
    if unused:
        _fail(where, f"records used by no operation: {sorted(unused)}")
    if expect_count:
        expected = EXPECTED_COUNTS[client.name]
        if len(client.operations) != expected:
            _fail(where, f"{client.name} has {expected} operations, the description {len(client.operations)}")


def _described_records(operations_file: Path) -> set[str] | None:
    """The API records of the api/ directory that holds `operations_file`,
    when its records description can be read; else None (the built-in list)."""
    api = operations_file.resolve().parent.parent
    if not (api / "records").is_dir():
        return None
    sys.path.insert(0, str(Path(__file__).resolve().parent))
    try:
        import description
        models = description.load(str(api), str(api.parent))
    except Exception:  # the records description is checked by its own generator
        return None
    return {r.name for r in models.records if r.kind == "record"}


def generate(argv: list[str]) -> int:
    import argparse
    import os

    here = Path(__file__).resolve().parent
    sys.path.insert(0, str(here))
    import description  # the API records description (api/records)
    from emit_common import list_or_write
    from operations_emitter import ClientEmitter

    p = argparse.ArgumentParser(prog="operations.py generate")
    p.add_argument("--description", required=True)
    p.add_argument("--api", required=True, help="the api/ directory (records and patterns)")
    p.add_argument("--out")
    p.add_argument("--source-root")
    p.add_argument("--list", action="store_true")
    args = p.parse_args(argv)
    root = Path(args.source_root) if args.source_root else Path(args.api).resolve().parent
    try:
        models = description.load(args.api, str(root))
        client = load(args.description, {r.name for r in models.records if r.kind == "record"})
        patterns = json.loads((Path(args.api) / "patterns.json").read_text(encoding="utf-8"))
        source = os.path.relpath(Path(args.description).resolve(), root.resolve()).replace(os.sep, "/")
        emitter = ClientEmitter(client, models, patterns, source)
        outputs = emitter.outputs((here / "operations_support.h.in").read_text(encoding="utf-8"),
                                  (here / "operations_support.cc.in").read_text(encoding="utf-8"),
                                  (here / "operations_conformance_test.cc.in").read_text(encoding="utf-8"))
    except (DescriptionError, description.DescriptionError, OSError, ValueError, KeyError) as e:
        print(f"operations.py: {e}", file=sys.stderr)
        return 1
    return list_or_write(outputs, args, p)


def main(argv: list[str]) -> int:
    if argv and argv[0] == "generate":
        return generate(argv[1:])
    if len(argv) < 2 or argv[0] != "check":
        print(__doc__.strip(), file=sys.stderr)
        return 2
    total = 0
    seen = set()
    try:
        for p in argv[1:]:
            c = load(p, _described_records(Path(p)))
            if c.name in seen:
                raise DescriptionError(f"{p}: client {c.name} described twice")
            seen.add(c.name)
            total += len(c.operations)
            print(f"{c.name}: {len(c.operations)} operations, {len(c.records)} inline records")
    except DescriptionError as e:
        print(f"error: {e}", file=sys.stderr)
        return 1
    if seen == set(EXPECTED_COUNTS) and total != sum(EXPECTED_COUNTS.values()):
        print(f"error: {total} operations in all", file=sys.stderr)
        return 1
    print(f"{total} operations in all")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
