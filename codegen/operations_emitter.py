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

from emit_common import banner, cpp_string, json_quoted, record_methods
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
            out.append("  %s %s{};\n" % (self.member_type(f), f.name))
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
            out.append("     [](void* r) -> void* { return &static_cast<%s*>(r)->%s; },\n"
                       % (type_name, member))
            out.append("     %s},\n" % cpp_string(json_quoted(key)))
        out.append("};\n\n")
        return "".join(out)

    def spec_def(self, type_name: str, has_fields: bool) -> str:
        fields = "k%sFields" % type_name if has_fields else "{}"
        return ("constinit const vm::RecordSpec k%sSpec{\n"
                "    %s, %s, vm::kCreateRecord<%s>, vm::kDestroyRecord<%s>};\n"
                % (type_name, cpp_string(type_name), fields, type_name, type_name))

    def enum_tables(self, r: Record) -> str:
        out = []
        for f in r.fields:
            for rule in f.rules:
                if rule.kind != "enum":
                    continue
                number = f.type.startswith("int64")
                cpp = "std::int64_t" if number else "std::string"
                literal = json.dumps(rule.value, separators=(",", ":"))
                out.append("// The allowed values of %s.%s, built once on first use.\n" % (r.name, f.key))
                out.append("const vm::EnumTable<%s>& %s%sEnum() {\n" % (cpp, r.name, f.name))
                out.append("  static const vm::EnumTable<%s> table = %s(%s);\n"
                           % (cpp, "LoadNumberTable" if number else "LoadTextTable", cpp_string(literal)))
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
        out.extend(record_methods(name, checks, "vm::"))
        for f in checks:
            out.append("\n")
            out.append(self.check_impl(r, f))
        return "".join(out)

    def record_fields(self, r: Record):
        return [(f.key, self.member_type(f), WRITE_CPP[f.omit], f.name) for f in r.fields]

    # ---- response records and readers ------------------------------------

    def payload_cpp(self, name: str) -> str:
        return self.qualified(name)

    def response_decl(self, op: Operation, resp: Response) -> str:
        what = "%s %s" % (op.method, op.path)
        out = []
        if resp.is_error:
            out.append("// The error of %s with status %d: an error value (see ReadErrorRecord).\n"
                       % (what, resp.status))
        else:
            out.append("// The answer of %s with status %d.\n" % (what, resp.status))
        out.append("struct %s {\n" % resp.record)
        if resp.location:
            out.append("  // The answer's \"Location\" header, empty when there is none.\n")
            out.append("  std::string Location;\n")
        if resp.payload is not None:
            out.append("  // Always present after readResponse; empty for an empty body where\n"
                       "  // that is allowed.\n")
            out.append("  std::optional<%s> Payload;\n" % self.payload_cpp(resp.payload))
            out.append("\n  std::optional<vt::client::Error> readResponse(const vt::platform::http::Response& response);\n")
        if resp.is_error:
            out.append("  // The API error record's text, one line per error; empty for an empty body.\n")
            out.append("  std::string Error() const;\n")
        out.append("\n  friend bool operator==(const %s&, const %s&) = default;\n" % (resp.record, resp.record))
        out.append("};\n\n")
        out.append("// Written as JSON it is an object keyed by its field names.\n")
        out.append("extern const vt::models::RecordSpec k%sSpec;\n" % resp.record)
        return "".join(out)

    def response_fields(self, resp: Response):
        fields = []
        if resp.location:
            fields.append(("Location", "std::string", "vm::Emit::kAlways", "Location"))
        if resp.payload is not None:
            fields.append(("Payload", "std::optional<%s>" % self.payload_cpp(resp.payload),
                           "vm::Emit::kAlways", "Payload"))
        return fields

    def response_impl(self, op: Operation, resp: Response) -> str:
        out = [self.spec_def(resp.record, bool(self.response_fields(resp)))]
        if resp.payload is not None:
            # A create, update or action the server answered as done has been
            # applied, whatever the body; an empty read answer could pass
            # lost data off as an empty list.
            applied = op.method in ("POST", "PATCH", "PUT")
            empty = ("EmptyBody::kAllowed" if (resp.is_error or resp.status == 204 or applied)
                     else "EmptyBody::kRefused")
            if resp.is_error:
                empty += ", Label::kIgnored"
            out.append("\nstd::optional<vt::client::Error> %s::readResponse(const vt::platform::http::Response& response) {\n"
                       % resp.record)
            if resp.location:
                out.append('  Location = std::string(vt::platform::http::FindHeader(response.headers, "Location")'
                           '.value_or(""));\n')
            out.append("  return ReadPayload(response, Payload, %s);\n}\n" % empty)
        if resp.is_error:
            out.append("\nstd::string %s::Error() const { return Payload ? Payload->Error() : std::string(); }\n"
                       % resp.record)
        return "".join(out)

    def reader_name(self, op: Operation) -> str:
        return op.name + "Reader"

    def reader_decl(self, op: Operation) -> str:
        s = op.success.record
        slot = lower_first(s) + "_"
        return ("// Turns the answer of %s %s into its success record or an error.\n" % (op.method, op.path) +
                "class %s final : public vt::client::ResponseReader {\n" % self.reader_name(op) +
                " public:\n"
                "  using Success = %s;\n\n" % s +
                "  std::optional<vt::client::Error> Read(const vt::platform::http::Response& response) override;\n"
                "  // The success record, absent before Read accepted an answer.\n"
                "  const std::optional<%s>& Result() const { return %s; }\n" % (s, slot) +
                "  std::optional<%s> TakeResult() { return std::exchange(%s, std::nullopt); }\n\n" % (s, slot) +
                " private:\n"
                "  std::optional<%s> %s;\n" % (s, slot) +
                "};\n")

    def reader_impl(self, op: Operation) -> str:
        s = op.success
        slot = lower_first(s.record) + "_"
        out = ["std::optional<vt::client::Error> %s::Read(const vt::platform::http::Response& response) {\n"
               % self.reader_name(op),
               "  switch (response.status) {\n"]
        for resp in op.responses:
            out.append("    case %d:" % resp.status)
            if resp.is_error:
                out.append(" return ReadErrorRecord<%s>(response);\n" % resp.record)
            elif resp.payload is None:
                out.append(" %s.emplace();  // a record without fields: the body is not read\n" % slot)
                out.append("      return std::nullopt;\n")
            else:
                out.append(" {\n      %s record;\n" % resp.record)
                out.append("      if (auto e = record.readResponse(response)) return e;\n")
                out.append("      %s = std::move(record);\n" % slot)
                out.append("      return std::nullopt;\n    }\n")
        out.append("    default:\n      return UndeclaredStatus(response);\n  }\n}\n")
        return "".join(out)

    # ---- parameter records ----------------------------------------------

    def params_decl(self, op: Operation) -> str:
        out = ["// The parameters of %s %s.\n" % (op.method, op.path),
               "struct %sParams {\n" % op.name]
        if op.body is not None:
            t = self.qualified(op.body.type)
            if op.body.held == "value":
                out.append("  // Sent as the JSON body of every request, also when empty.\n")
                out.append("  %s %s{};\n" % (t, op.body.field))
            else:
                out.append("  // Sent as the JSON body when present; absent, the request has no body.\n")
                out.append("  std::optional<%s> %s;\n" % (t, op.body.field))
        for p in op.params:
            if p.location == "path":
                out.append("  // Fills \"{%s}\", escaped as one path segment.\n" % p.key)
                out.append("  std::string %s;\n" % p.name)
            elif p.name == "Version":
                out.append("  // The API version; every call sets it.\n")
                out.append("  std::string Version;\n")
            else:
                rule = "when present" if p.type == "int32?" else "when present and not empty"
                cpp = "std::int32_t" if p.type == "int32?" else "std::string"
                out.append("  // Query \"%s\", sent %s.\n" % (p.key, rule))
                out.append("  std::optional<%s> %s;\n" % (cpp, p.name))
        out.append("\n  // The URL with the placeholders filled.\n")
        out.append("  std::string PopulatePath(std::string_view url) const;\n")
        out.append("  // Adds the query values and the body.\n")
        out.append("  void PopulateRequest(vt::sdk::common::rest::Request& request) const;\n")
        out.append("};\n")
        return "".join(out)

    def params_impl(self, op: Operation) -> str:
        name = op.name + "Params"
        out = []
        if op.path_params:
            out.append("std::string %s::PopulatePath(std::string_view url) const {\n" % name)
            out.append("  std::string out(url);\n")
            for p in op.path_params:
                out.append("  out = vt::client::FillPlaceholder(std::move(out), %s, %s);\n"
                           % (cpp_string(p.key), p.name))
            out.append("  return out;\n}\n\n")
        else:
            out.append("std::string %s::PopulatePath(std::string_view url) const { return std::string(url); }\n\n"
                       % name)
        out.append("void %s::PopulateRequest(vt::sdk::common::rest::Request& request) const {\n" % name)
        if op.body is not None:
            if op.body.held == "value":
                out.append("  AttachBody(request, %s);\n" % op.body.field)
            else:
                out.append("  if (%s) AttachBody(request, *%s);\n" % (op.body.field, op.body.field))
        for p in op.params:
            if p.location == "path":
                continue
            if p.name == "Version":
                out.append("  AddVersion(request, Version);\n")
            else:
                out.append("  AddQuery(request, %s, %s);\n" % (cpp_string(p.key), p.name))
        out.append("}\n")
        return "".join(out)

    # ---- files ----------------------------------------------------------

    def responses_header(self, op: Operation) -> str:
        records = self.records_of(op)
        types = self.referenced_types(records, [r.payload for r in op.responses if r.payload])
        local = self.includes_for(types, op) | {'"client/client.h"', '"models/record.h"',
                                               '"models/validation.h"', '"platform/http/transport.h"'}
        std = {"<optional>", "<string>", "<string_view>", "<utility>"}
        for r in records:
            for f in r.fields:
                if f.type.startswith("["):
                    std.add("<vector>")
                if "int" in f.type:
                    std.add("<cstdint>")
        out = [banner(self.source), "#pragma once\n\n"]
        out += ["#include %s\n" % i for i in sorted(std)]
        out.append("\n")
        out += ["#include %s\n" % i for i in sorted(local)]
        out.append("\nnamespace %s {\n" % self.ns)
        for r in records:
            out.append("\n")
            out.append(self.record_decl(r))
        out.append("\n}  // namespace %s\n\n" % self.ns)
        out.append(self.traits([r.name for r in records]))
        out.append("\nnamespace %s {\n" % self.ns)
        for resp in op.responses:
            out.append("\n")
            out.append(self.response_decl(op, resp))
        out.append("\n")
        out.append(self.reader_decl(op))
        out.append("\n}  // namespace %s\n\n" % self.ns)
        out.append(self.traits([r.record for r in op.responses]))
        return "".join(out)

    def responses_source(self, op: Operation) -> str:
        records = self.records_of(op)
        out = [banner(self.source), '#include "%s/%s_responses.h"\n\n' % (self.inc, snake(op))]
        out.append("#include <vector>\n\n")
        out.append('#include "%s/operation_support.h"\n' % self.inc)
        out.append('#include "models/quorlerror.h"\n\n')
        out.append("namespace %s {\n\nnamespace vm = vt::models;\n\nnamespace {\n\n" % self.ns)
        for r in records:
            out.append(self.field_table(r.name, self.record_fields(r)))
            out.append(self.enum_tables(r))
        for resp in op.responses:
            out.append(self.field_table(resp.record, self.response_fields(resp)))
        out.append("}  // namespace\n")
        for r in records:
            out.append("\n")
            out.append(self.record_impl(r))
        for resp in op.responses:
            out.append("\n")
            out.append(self.response_impl(op, resp))
        out.append("\n")
        out.append(self.reader_impl(op))
        out.append("\n}  // namespace %s\n" % self.ns)
        return "".join(out)

    def parameters_header(self, op: Operation) -> str:
        std = {"<optional>", "<string>", "<string_view>"}
        if any(p.type == "int32?" for p in op.params):
            std.add("<cstdint>")
        local = {'"sdk/common/rest/request.h"'}
        if op.body is not None:
            local |= self.includes_for({op.body.type}, None)
        out = [banner(self.source), "#pragma once\n\n"]
        out += ["#include %s\n" % i for i in sorted(std)]
        out.append("\n")
        out += ["#include %s\n" % i for i in sorted(local)]
        out.append("\nnamespace %s {\n\n" % self.ns)
        out.append(self.params_decl(op))
        out.append("\n}  // namespace %s\n" % self.ns)
        return "".join(out)

    def parameters_source(self, op: Operation) -> str:
        out = [banner(self.source), '#include "%s/%s_parameters.h"\n\n' % (self.inc, snake(op))]
        out.append('#include "client/client.h"\n#include "%s/operation_support.h"\n\n' % self.inc)
        out.append("namespace %s {\n\n" % self.ns)
        out.append(self.params_impl(op))
        out.append("\n}  // namespace %s\n" % self.ns)
        return "".join(out)

    def result_type(self, op: Operation) -> str:
        return "std::expected<%s, vt::client::Error>" % op.success.record

    def client_header(self) -> str:
        c = self.client
        out = [banner(self.source), "#pragma once\n\n"]
        out.append("#include <expected>\n#include <memory>\n#include <optional>\n#include <string>\n\n")
        incs = {'"client/client.h"', '"platform/http/transport.h"', '"sdk/plugin/plugin_context.h"'}
        for op in c.operations:
            incs.add('"%s/%s_parameters.h"' % (self.inc, snake(op)))
            incs.add('"%s/%s_responses.h"' % (self.inc, snake(op)))
        out += ["#include %s\n" % i for i in sorted(incs)]
        out.append("\nnamespace %s {\n\n" % self.ns)
        virtual = c.interface is not None
        if virtual:
            out.append("// The %s service client as its callers hold it: one method per operation,\n"
                       "// in byte order of their names. Each takes the operation's parameter record,\n"
                       "// writes the API version into it, and gives the success record or the error.\n"
                       % c.name)
            out.append("class %s {\n public:\n  virtual ~%s() = default;\n\n" % (c.interface, c.interface))
            for op in c.operations:
                out.append("  // %s %s\n" % (op.method, op.path))
                out.append("  virtual %s %s(%sParams& params) = 0;\n" % (self.result_type(op), op.name, op.name))
            out.append("};\n\n")
            out.append("// The one implementation: a thin layer over the API client core that keeps\n"
                       "// nothing between calls.\n")
            out.append("class Client final : public %s {\n" % c.interface)
        else:
            out.append("// The %s service client: one method per operation. Each takes the\n"
                       "// operation's parameter record, writes the API version into it, and gives\n"
                       "// the success record or the error. It keeps nothing between calls.\n" % c.name)
            out.append("class Client {\n")
        out.append(" public:\n")
        out.append("  // Without an HTTP client the core makes one per exchange from the\n"
                   "  // context's settings. The base URL is used as given.\n")
        out.append("  Client(vt::sdk::plugin::PluginContext& context, std::optional<vt::platform::http::Client> http_client,\n"
                   "         std::string base_url);\n\n")
        for op in c.operations:
            out.append("  %s %s(%sParams& params)%s;\n"
                       % (self.result_type(op), op.name, op.name, " override" if virtual else ""))
        out.append("\n private:\n")
        out.append("  vt::client::APIClient client_;\n")
        out.append("};\n\n")
        out.append("std::unique_ptr<Client> NewClient(vt::sdk::plugin::PluginContext& context,\n"
                   "                                  std::optional<vt::platform::http::Client> http_client,\n"
                   "                                  std::string base_url);\n")
        out.append("\n}  // namespace %s\n" % self.ns)
        return "".join(out)

    def client_source(self) -> str:
        c = self.client
        verbs = {"GET": "kGet", "POST": "kPost", "PUT": "kPut", "PATCH": "kPatch", "DELETE": "kDelete"}
        out = [banner(self.source), '#include "%s/%s_client.h"\n\n' % (self.inc, c.name)]
        out.append("#include <utility>\n\n")
        out.append('#include "%s/operation_support.h"\n\n' % self.inc)
        out.append("namespace %s {\n\n" % self.ns)
        out.append("Client::Client(vt::sdk::plugin::PluginContext& context, std::optional<vt::platform::http::Client> http_client,\n"
                   "               std::string base_url)\n"
                   "    : client_(context, std::move(base_url)) {\n"
                   "  client_.HTTPClient = std::move(http_client);\n}\n\n")
        out.append("std::unique_ptr<Client> NewClient(vt::sdk::plugin::PluginContext& context,\n"
                   "                                  std::optional<vt::platform::http::Client> http_client,\n"
                   "                                  std::string base_url) {\n"
                   "  return std::make_unique<Client>(context, std::move(http_client), std::move(base_url));\n}\n")
        for op in c.operations:
            out.append("\n%s Client::%s(%sParams& params) {\n" % (self.result_type(op), op.name, op.name))
            out.append("  return Call<%s>(client_, Verb::%s, %s, params);\n}\n"
                       % (self.reader_name(op), verbs[op.method], cpp_string(op.path)))
        out.append("\n}  // namespace %s\n" % self.ns)
        return "".join(out)

    def support(self, template: str, header: bool) -> str:
        text = template.replace("@NAMESPACE@", self.ns).replace("@API_VERSION@", self.client.api_version)
        text = text.replace("@INCLUDE_DIR@", self.inc)
        return banner(self.source) + text

    def outputs(self, support_h: str, support_cc: str, conformance: str | None = None) -> dict[str, str]:
        out = {}
        for op in self.client.operations:
            stem = snake(op)
            out[stem + "_parameters.h"] = self.parameters_header(op)
            out[stem + "_parameters.cc"] = self.parameters_source(op)
            out[stem + "_responses.h"] = self.responses_header(op)
            out[stem + "_responses.cc"] = self.responses_source(op)
        out["%s_client.h" % self.client.name] = self.client_header()
        out["%s_client.cc" % self.client.name] = self.client_source()
        out["operation_support.h"] = self.support(support_h, True)
        out["operation_support.cc"] = self.support(support_cc, False)
        if conformance is not None:
            out["%s_conformance_test.cc" % self.client.name] = self.conformance_test(conformance)
        return out

    # ---- conformance test -------------------------------------------------

    @staticmethod
    def escape_segment(value: str) -> str:
        data = value.encode("utf-8")
        dots = bool(data) and set(data) == {ord(".")}
        out = []
        for b in data:
            ch = chr(b)
            if (ch.isascii() and (ch.isalnum() or ch in "-._~")) and not (dots and ch == "."):
                out.append(ch)
            else:
                out.append("%%%02X" % b)
        return "".join(out)

    @staticmethod
    def query_escape(value: str) -> str:
        out = []
        for b in value.encode("utf-8"):
            ch = chr(b)
            if ch.isascii() and (ch.isalnum() or ch in "-._~"):
                out.append(ch)
            elif ch == " ":
                out.append("+")
            else:
                out.append("%%%02X" % b)
        return "".join(out)

    @staticmethod
    def path_value(key: str) -> str:
        # A slash, a blank, another placeholder's text and a non-ASCII letter:
        # each must stay inside this value's own path segment.
        return key + "/x y{id}\u00e9"

    @staticmethod
    def query_value(key: str) -> str:
        return "q " + key

    def empty_body_json(self, type_name: str) -> str:
        """The JSON of a body record with nothing set."""
        rec = self.client.record(type_name)
        parts = []
        for f in rec.fields:
            if f.omit != "never":
                continue
            if self.is_optional(f):
                value = "null"
            else:
                value = {"string": '""', "uuid": '""', "int64": "0", "int32": "0", "bool": "false"}[f.type]
            parts.append('"%s":%s' % (f.key, value))
        return "{" + ",".join(parts) + "}"

    def expected_target(self, op: Operation) -> str:
        path = op.path
        for p in op.path_params:
            path = path.replace("{%s}" % p.key, self.escape_segment(self.path_value(p.key)))
        query = {}
        for p in op.query_params:
            if p.name == "Version":
                query["version"] = self.client.api_version
            elif p.type == "int32?":
                query[p.key] = "-7"
            else:
                query[p.key] = self.query_value(p.key)
        q = "&".join("%s=%s" % (self.query_escape(k), self.query_escape(v)) for k, v in sorted(query.items()))
        return "/v1" + path + ("?" + q if q else "")

    def conformance_test(self, template: str) -> str:
        cases = []
        for op in self.client.operations:
            out = ["int %sTyped([[maybe_unused]] const vt::client::Error& e) {\n" % op.name]
            for resp in op.errors:
                out.append("  if (Declared(e, %d)) return %d;\n" % (resp.status, resp.status))
            out.append("  return 0;\n}\n\n")
            out.append("Observed Call%s(Client& client) {\n" % op.name)
            out.append("  %sParams params;\n" % op.name)
            for p in op.params:
                if p.location == "path":
                    out.append("  params.%s = %s;\n" % (p.name, cpp_string(self.path_value(p.key))))
                elif p.name == "Version":
                    out.append('  params.Version = "1999-12-31";\n')
                elif p.type == "int32?":
                    out.append("  params.%s = -7;\n" % p.name)
                else:
                    out.append("  params.%s = %s;\n" % (p.name, cpp_string(self.query_value(p.key))))
            out.append("  auto result = client.%s(params);\n" % op.name)
            out.append("  return Observe(result, params.Version, &%sTyped);\n}\n" % op.name)
            cases.append("".join(out))
        table = ["const Case kCases[] = {\n"]
        for op in self.client.operations:
            if op.body is not None and op.body.held == "value":
                body = "std::string(%s)" % cpp_string(self.empty_body_json(op.body.type))
            else:
                body = "std::nullopt"
            kind = ("SuccessBody::kNone" if op.success.payload is None else
                    "SuccessBody::kOptionalError" if op.success.status == 204 else "SuccessBody::kRecord")
            errors = ", ".join(str(e.status) for e in op.errors)
            table.append("    {%s, %s,\n     %s,\n     %s, %d, %s, {%s}, &Call%s},\n"
                         % (cpp_string(op.name), cpp_string(op.method), cpp_string(self.expected_target(op)),
                            body, op.success.status, kind, errors, op.name))
        table.append("};\n")
        text = template.replace("@CASES@", "\n".join(cases) + "\n" + "".join(table))
        text = text.replace("@NAMESPACE@", self.ns).replace("@API_VERSION@", self.client.api_version)
        text = text.replace("@INCLUDE_DIR@", self.inc).replace("@CLIENT@", self.client.name)
        return banner(self.source) + text
