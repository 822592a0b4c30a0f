"""Emits the C++ of one generated service client from its operations
description (see operations.py and api/operations/README.md).

Per operation two pairs of files, named after the operation in snake case:
`<op>_parameters` (the parameter record, a RequestBuilder of the API client
core) and `<op>_responses` (the inline records the operation brings, its
response records and its reader, a ResponseReader of the core). Then
`<client>_client` with the interface, the client and `NewClient`, and
`<client>.h`, which includes everything.

Inline records use the record engine of src/models (field tables walked by
one reader and one writer), so they read and write JSON exactly as the API
records do. Everything that is the same for every operation (path escaping,
the status fallback, the payload decoding) lives in hand-written code; the
generated code only states what differs per operation.
"""

from __future__ import annotations

import json
import re

from operations import STATUS_NAMES, Client, Field, Operation, Record, Response

LOCATION = "body"

# Patterns by the names the operations description uses, and the expression
# texts of api/patterns.json that the record engine has matchers for.
PATTERN_ALIASES = {"name": "name", "link": "url"}

WRITE_CPP = {"empty": "vm::Emit::kOmitEmpty", "never": "vm::Emit::kAlways",
             "absent": "vm::Emit::kWhenPresent"}

SCALAR_CPP = {
    "string": "std::string",
    "uuid": "std::string",
    "int64": "std::int64_t",
    "int32": "std::int32_t",
    "bool": "bool",
}


def banner(source: str) -> str:
    return "// generated from %s, do not edit\n" % source


def cpp_string(s: str) -> str:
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


def snake(op: Operation) -> str:
    """File stem of an operation: the verb and the path's words in lower case
    (GetInstanceProfilesName -> get_instance_profiles_name)."""
    words = [op.method.lower()]
    for segment in op.path.strip("/").split("/"):
        words.append(segment.strip("{}").lower())
    return "_".join(words)


def lower_first(name: str) -> str:
    return name[:1].lower() + name[1:]


class ClientEmitter:
    def __init__(self, client: Client, models, patterns: dict, source: str):
        """`models` is the record description of api/ (codegen/description.py):
        it tells in which header each API record lives."""
        self.client = client
        self.models = models
        self.patterns = patterns
        self.source = source
        self.ns = "vt::client::%s" % client.name
        self.inc = "client/%s" % client.name
        self.owner = self._assign_records()

    # ---- names and types -------------------------------------------------

    def is_model(self, name: str) -> bool:
        return self.client.record(name) is None

    def qualified(self, name: str) -> str:
        return "vt::models::%s" % name if self.is_model(name) else name

    def member_type(self, f: Field) -> str:
        t = f.type
        if t == "any":
            return "std::optional<vt::models::RawJSON>"
        if t.startswith("["):
            inner = t[1:-1]
            if inner == "string":
                return "std::optional<std::vector<std::string>>"
            return "std::optional<std::vector<std::optional<%s>>>" % self.qualified(inner)
        optional = t.endswith("?")
        base = t.rstrip("?")
        if base in SCALAR_CPP:
            cpp = SCALAR_CPP[base]
            return "std::optional<%s>" % cpp if optional else cpp
        return "std::optional<%s>" % self.qualified(base)

    @staticmethod
    def is_optional(f: Field) -> bool:
        return f.type.endswith("?") or f.type == "any" or f.type.startswith("[") or \
            f.type not in SCALAR_CPP

    def empty_test(self, f: Field) -> str:
        if self.is_optional(f):
            return "!%s.has_value()" % f.name
        return {"string": "%s.empty()", "uuid": "%s.empty()", "int64": "%s == 0",
                "int32": "%s == 0", "bool": "!%s"}[f.type] % f.name

    def value_expr(self, f: Field) -> str:
        return "(*%s)" % f.name if self.is_optional(f) else f.name

    def pattern_expr(self, value: str) -> str:
        expr = self.patterns.get(PATTERN_ALIASES.get(value, ""), value)
        if expr not in self.patterns.values():
            raise ValueError("pattern %r has no matcher in api/patterns.json" % value)
        return expr

    def model_header(self, name: str) -> str:
        return '"models/%s.h"' % self.models.by_name[name].file

    # ---- which operation's file holds each inline record -----------------

    def _assign_records(self) -> dict[str, Operation]:
        owner: dict[str, Operation] = {}

        def visit(t, op):
            if t is None:
                return
            t = t[1:-1] if t.startswith("[") else t.rstrip("?")
            rec = self.client.record(t)
            if rec is None or rec.name in owner:
                return
            owner[rec.name] = op
            for f in rec.fields:
                visit(f.type, op)

        for op in self.client.operations:
            if op.body is not None:
                visit(op.body.type, op)
            visit(op.success.payload, op)
        return owner

    def records_of(self, op: Operation) -> list[Record]:
        """The inline records whose home is `op`'s responses file, each after
        the records it holds."""
        mine = [r for r in self.client.records if self.owner.get(r.name) is op]
        names = {r.name for r in mine}
        done, order = set(), []

        def visit(r: Record):
            if r.name in done:
                return
            done.add(r.name)
            for f in r.fields:
                dep = f.element.rstrip("?")
                if dep in names:
                    visit(self.client.record(dep))
            order.append(r)

        for r in mine:
            visit(r)
        return order

    def referenced_types(self, records: list[Record], extra: list[str]) -> set[str]:
        out = set(extra)
        for r in records:
            for f in r.fields:
                dep = f.element.rstrip("?")
                if dep not in SCALAR_CPP and dep not in ("any", "string"):
                    out.add(dep)
        return out

    def includes_for(self, types: set[str], here: Operation | None) -> set[str]:
        local = set()
        for t in types:
            if self.is_model(t):
                local.add(self.model_header(t))
            else:
                op = self.owner[t]
                if op is not here:
                    local.add('"%s/%s_responses.h"' % (self.inc, snake(op)))
        return local

    # ---- inline records --------------------------------------------------

    def record_decl(self, r: Record) -> str:
        out = ["struct %s {\n" % r.name]
        for f in r.fields:
            out.append("  %s %s;\n" % (self.member_type(f), f.name))
        out.append("\n")
        out.append("  // No error, or one composite validation error.\n")
        out.append("  vt::models::Validation Validate(\n"
                   "      const vt::models::FormatRegistry& formats = vt::models::DefaultFormats()) const;\n")
        out.append("  // The compact JSON form.\n")
        out.append("  vt::models::Result<std::string> MarshalBinary() const;\n")
        out.append("  // Reads `bytes` into a fresh record and takes it over on success; on\n"
                   "  // failure this record is unchanged.\n")
        out.append("  vt::models::Result<void> UnmarshalBinary(std::string_view bytes);\n")
        out.append("\n  friend bool operator==(const %s&, const %s&) = default;\n" % (r.name, r.name))
        checks = [f for f in r.fields if f.rules]
        if checks:
            out.append("\n private:\n")
            for f in checks:
                out.append("  vt::models::Check validate%s(const vt::models::FormatRegistry& formats) const;\n"
                           % f.name)
        out.append("};\n\n")
        out.append("extern const vt::models::RecordSpec k%sSpec;\n" % r.name)
        return "".join(out)

    def traits(self, names: list[str]) -> str:
        if not names:
            return ""
        out = ["namespace vt::models {\n"]
        for n in names:
            out.append("template <>\nstruct RecordTraits<%s::%s> {\n" % (self.ns, n))
            out.append("  static constexpr std::string_view kName = %s;\n" % cpp_string(n))
            out.append("  static constexpr const RecordSpec* kSpec = &%s::k%sSpec;\n" % (self.ns, n))
            out.append("};\n")
        out.append("}  // namespace vt::models\n")
        return "".join(out)

    def field_table(self, type_name: str, fields: list[tuple[str, str, str, str]]) -> str:
        """fields: (key, C++ member type, emit, member name)."""
        if not fields:
            return ""
        out = ["constexpr vm::FieldSpec k%sFields[] = {\n" % type_name]
        for key, cpp, emit, member in fields:
            out.append("    {%s, vm::kTypeOf<%s>, %s,\n" % (cpp_string(key), cpp, emit))
            out.append("     [](void* r) -> void* { return &static_cast<%s*>(r)->%s; }},\n"
                       % (type_name, member))
        out.append("};\n\n")
        return "".join(out)

    def spec_def(self, type_name: str, has_fields: bool) -> str:
        fields = "k%sFields" % type_name if has_fields else "{}"
        return ("constinit const vm::RecordSpec k%sSpec{%s, %s, vm::kCreateRecord<%s>,\n"
                "                                     vm::kDestroyRecord<%s>};\n"
                % (type_name, cpp_string(type_name), fields, type_name, type_name))

    def enum_tables(self, r: Record) -> str:
        out = []
        for f in r.fields:
            for rule in f.rules:
                if rule.kind != "enum":
                    continue
                cpp = "std::int64_t" if f.type.startswith("int64") else "std::string"
                literal = json.dumps(rule.value, separators=(",", ":"))
                out.append("// The allowed values of %s.%s, built once on first use.\n" % (r.name, f.key))
                out.append("const vm::EnumTable<%s>& %s%sEnum() {\n" % (cpp, r.name, f.name))
                out.append("  static const vm::EnumTable<%s> table = LoadEnumTable<%s>(%s);\n"
                           % (cpp, cpp, cpp_string(literal)))
                out.append("  return table;\n}\n\n")
        return "".join(out)

    def check_impl(self, r: Record, f: Field) -> str:
        path = cpp_string(f.path or "")
        loc = cpp_string(LOCATION)
        kinds = [rule.kind for rule in f.rules]
        uses_formats = any(k in ("format", "nested", "items") for k in kinds)
        out = ["vm::Check %s::validate%s(const vm::FormatRegistry&%s) const {\n"
               % (r.name, f.name, " formats" if uses_formats else "")]
        if "required" not in kinds:
            out.append("  if (%s) return std::nullopt;\n" % self.empty_test(f))
        v = self.value_expr(f)
        for rule in f.rules:
            k = rule.kind
            if k == "required":
                present = "%s.has_value()" % f.name if self.is_optional(f) else "!(%s)" % self.empty_test(f)
                out.append("  if (auto e = vm::CheckRequired(%s, %s, %s)) return e;\n" % (path, loc, present))
            elif k == "pattern":
                out.append("  if (auto e = vm::CheckPattern(%s, %s, %s,\n"
                           "                                %s)) {\n    return e;\n  }\n"
                           % (path, loc, v, cpp_string(self.pattern_expr(rule.value))))
            elif k == "format":
                out.append("  if (auto e = vm::CheckFormat(%s, %s, %s, %s, formats)) return e;\n"
                           % (path, loc, cpp_string(rule.value), v))
            elif k == "enum":
                out.append("  if (auto e = vm::CheckEnum(%s, %s, %s, %s%sEnum())) return e;\n"
                           % (path, loc, v, r.name, f.name))
            elif k in ("min", "max"):
                fn = "vm::CheckMinimum" if k == "min" else "vm::CheckMaximum"
                out.append("  if (auto e = %s(%s, %s, %s, std::int64_t{%d})) return e;\n"
                           % (fn, path, loc, v, rule.value))
            elif k == "nested":
                out.append("  if (auto r = %s->Validate(formats); !r) return std::move(r).error();\n" % f.name)
            elif k == "items":
                out.append("  for (const auto& item : *%s) {\n" % f.name)
                out.append("    if (!item) continue;\n")
                out.append("    if (auto r = item->Validate(formats); !r) return std::move(r).error();\n")
                out.append("  }\n")
        out.append("  return std::nullopt;\n}\n")
        return "".join(out)

    def record_impl(self, r: Record) -> str:
        name = r.name
        out = [self.spec_def(name, True), "\n"]
        checks = [f for f in r.fields if f.rules]
        if not checks:
            out.append("vm::Validation %s::Validate(const vm::FormatRegistry&) const { return {}; }\n\n" % name)
        else:
            out.append("vm::Validation %s::Validate(const vm::FormatRegistry& formats) const {\n" % name)
            out.append("  std::vector<vm::ValidationError> failures;\n")
            for f in checks:
                out.append("  if (auto e = validate%s(formats)) failures.push_back(std::move(*e));\n" % f.name)
            out.append("  return vm::Collect(std::move(failures));\n}\n\n")
        out.append("vm::Result<std::string> %s::MarshalBinary() const { return vm::Encode(*this); }\n\n" % name)
        out.append("vm::Result<void> %s::UnmarshalBinary(std::string_view bytes) {\n" % name)
        out.append("  auto fresh = vm::Decode<%s>(bytes);\n" % name)
        out.append("  if (!fresh) return std::unexpected(std::move(fresh.error()));\n")
        out.append("  *this = std::move(*fresh);\n  return {};\n}\n")
        for f in checks:
            out.append("\n")
            out.append(self.check_impl(r, f))
        return "".join(out)

    def record_fields(self, r: Record):
        return [(f.key, self.member_type(f), WRITE_CPP[f.omit], f.name) for f in r.fields]
