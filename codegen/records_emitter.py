"""Emits the C++ of the API records: per description "file" one header and
one source, plus the enumeration tables, an umbrella header and an index of
every record's field table.

The records are plain structs; their JSON form is a constant field table
(`RecordSpec`) that the hand-written engine in src/models walks. Each field
with rules gets a private check `validate<Field>`, each enumeration a
`validate<Field>Enum`, called by `Validate` in declaration order.
"""

import json

import cpp_types as ct
from emit_common import banner, cpp_string, json_quoted, record_methods
from description import Description, Record, order_records

NAMESPACE = "vt::models"
LOCATION = "body"


def comment(text, indent=""):
    if not text:
        return ""
    return "".join("%s// %s\n" % (indent, line) for line in _wrap(text, 78 - len(indent)))


def _wrap(text, width):
    words, lines, line = text.split(), [], ""
    for w in words:
        if line and len(line) + 1 + len(w) > width:
            lines.append(line)
            line = w
        else:
            line = (line + " " + w) if line else w
    if line:
        lines.append(line)
    return lines


def enum_table_name(record: Record, field):
    return record.name + (field.name if field else "") + "Enum"


def enum_literal(values):
    return json.dumps(values, separators=(",", ":"), ensure_ascii=False)


WRITE_CPP = {"omit-empty": "Emit::kOmitEmpty", "always": "Emit::kAlways",
             "when-present": "Emit::kWhenPresent"}


class RecordsEmitter:
    def __init__(self, desc: Description, all_records_source="api/records/*.json"):
        self.desc = desc
        self.all_source = all_records_source

    # ---- the file set ----------------------------------------------------

    def outputs(self):
        """{file name: content} of everything generated."""
        out = {}
        for file, records in self.desc.files().items():
            records = order_records(self.desc, records)
            out[file + ".h"] = self.header(file, records)
            out[file + ".cc"] = self.source(file, records)
        out["enum_tables.h"] = self.enum_header()
        out["enum_tables.cc"] = self.enum_source()
        out["models.h"] = self.umbrella()
        out["record_index.h"] = self.index()
        return out

    # ---- headers ---------------------------------------------------------

    def header(self, file, records):
        std, local = set(), set()
        for r in records:
            if r.kind == "text":
                std |= {"<string>"}
                continue
            std |= {"<string>", "<string_view>"}
            for f in self.desc.all_fields(r) if r.embeds else r.fields:
                std |= ct.includes(f.type)
            for dep in r.own_dependencies():
                other = self.desc.by_name[dep].file
                if other != file:
                    local.add('"models/%s.h"' % other)
        local |= {'"models/record.h"', '"models/validation.h"'}
        out = [banner(records[0].source), "#pragma once\n\n"]
        out += ["#include %s\n" % i for i in sorted(std)]
        out.append("\n")
        out += ["#include %s\n" % i for i in sorted(local)]
        out.append("\nnamespace %s {\n" % NAMESPACE)
        for r in records:
            out.append("\n")
            out.append(self.text_decl(r) if r.kind == "text" else self.struct_decl(r))
        out.append("\n}  // namespace %s\n" % NAMESPACE)
        return "".join(out)

    def text_decl(self, r):
        return (comment(r.doc) +
                "struct %s {\n" % r.name +
                "  std::string Value;\n\n"
                "  // The text must be one of the allowed values; a failure has an\n"
                "  // empty field name.\n"
                "  Validation Validate(const FormatRegistry& formats = DefaultFormats()) const;\n\n"
                "  friend bool operator==(const %s&, const %s&) = default;\n\n" % (r.name, r.name) +
                " private:\n"
                "  static Check validate%sEnum(std::string_view path, std::string_view location,\n"
                "                              const std::string& value);\n" % r.name +
                "};\n")

    def struct_decl(self, r):
        out = [comment(r.doc)]
        out.append("struct %s%s {\n" % (r.name, " : %s" % r.embeds if r.embeds else ""))
        for f in r.fields:
            out.append(comment(f.doc, "  "))
            out.append("  %s %s{};\n" % (ct.cpp_type(f.type), f.name))
        if r.fields:
            out.append("\n")
        out.append("  // No error, or one composite validation error.\n")
        out.append("  Validation Validate(const FormatRegistry& formats = DefaultFormats()) const;\n")
        out.append("  // The compact JSON form.\n")
        out.append("  Result<std::string> MarshalBinary() const;\n")
        out.append("  // Reads `bytes` into a fresh record and takes it over on success; on\n")
        out.append("  // failure this record is unchanged.\n")
        out.append("  Result<void> UnmarshalBinary(std::string_view bytes);\n")
        if r.embeds:
            out.append("  // One flat object: the keys of the %s first.\n" % r.embeds)
            out.append("  Result<std::string> MarshalJSON() const;\n")
            out.append("  // Reads the %s part, then this record's own keys; a\n" % r.embeds)
            out.append("  // failure in the first step changes nothing, one in the second keeps\n")
            out.append("  // the former values of the own keys.\n")
            out.append("  Result<void> UnmarshalJSON(std::string_view bytes);\n")
        if r.error_text:
            out.append("  // The error text.\n")
            out.append("  std::string Error() const;\n")
        out.append("\n  friend bool operator==(const %s&, const %s&) = default;\n" % (r.name, r.name))
        checks = [f for f in r.fields if f.rules]
        if checks:
            out.append("\n private:\n")
            for f in checks:
                out.append("  Check validate%s(const FormatRegistry& formats) const;\n" % f.name)
            for f in checks:
                if f.enum is not None:
                    out.append("  static Check validate%sEnum(std::string_view path, "
                               "std::string_view location,\n" % f.name)
                    out.append("                          %s value);\n" % ct.enum_param_type(f.type))
        out.append("};\n\n")
        out.append("extern const RecordSpec k%sSpec;\n" % r.name)
        out.append("template <>\nstruct RecordTraits<%s> {\n" % r.name)
        out.append("  static constexpr std::string_view kName = %s;\n" % cpp_string(r.name))
        out.append("  static constexpr const RecordSpec* kSpec = &k%sSpec;\n" % r.name)
        out.append("};\n")
        return "".join(out)

    # ---- sources ---------------------------------------------------------

    def source(self, file, records):
        out = [banner(records[0].source), '#include "models/%s.h"\n\n' % file]
        if any(r.kind == "text" or any(f.enum is not None for f in r.fields) for r in records):
            out.append('#include "models/enum_tables.h"\n\n')
        out.append("namespace %s {\n" % NAMESPACE)
        tables = [r for r in records if r.kind == "record"]
        if tables:
            out.append("namespace {\n\n")
            for r in tables:
                out.append(self.field_table("k%sFields" % r.name, r, self.desc.all_fields(r)))
                if r.embeds:
                    out.append(self.field_table("k%sOwnFields" % r.name, r, r.fields))
            out.append("}  // namespace\n")
        for r in records:
            out.append("\n")
            out.append(self.text_impl(r) if r.kind == "text" else self.record_impl(r))
        out.append("\n}  // namespace %s\n" % NAMESPACE)
        return "".join(out)

    def field_table(self, name, r, fields):
        out = ["constexpr FieldSpec %s[] = {\n" % name]
        for f in fields:
            out.append("    {%s, kTypeOf<%s>, %s,\n" % (cpp_string(f.key), ct.cpp_type(f.type),
                                                       WRITE_CPP[f.write]))
            out.append("     [](void* r) -> void* { return &static_cast<%s*>(r)->%s; },\n"
                       % (r.name, f.name))
            out.append("     %s},\n" % cpp_string(json_quoted(f.key)))
        out.append("};\n\n")
        return "".join(out)

    def text_impl(self, r):
        table = enum_table_name(r, None)
        return ("Validation %s::Validate(const FormatRegistry&) const {\n" % r.name +
                '  if (auto e = validate%sEnum("", "%s", Value)) return std::unexpected(std::move(*e));\n'
                % (r.name, LOCATION) +
                "  return {};\n}\n\n" +
                "Check %s::validate%sEnum(std::string_view path, std::string_view location,\n" % (r.name, r.name) +
                "                              const std::string& value) {\n" +
                "  return CheckEnum(path, location, value, %s);\n}\n" % table)

    def record_impl(self, r):
        name = r.name
        out = []
        out.append("constinit const RecordSpec k%sSpec{%s, k%sFields, kCreateRecord<%s>,\n"
                   "                                  kDestroyRecord<%s>};\n"
                   % (name, cpp_string(name), name, name, name))
        if r.embeds:
            out.append("namespace {\n")
            out.append("constinit const RecordSpec k%sOwnSpec{%s, k%sOwnFields, kCreateRecord<%s>,\n"
                       "                                     kDestroyRecord<%s>};\n"
                       % (name, cpp_string(name), name, name, name))
            out.append("}  // namespace\n")
        out.append("\n")
        checks = [f for f in r.fields if f.rules]
        out.extend(record_methods(name, checks, embeds=r.embeds))
        if r.embeds:
            out.append("\nResult<std::string> %s::MarshalJSON() const { return Encode(*this); }\n\n" % name)
            out.append("Result<void> %s::UnmarshalJSON(std::string_view bytes) {\n" % name)
            out.append("  %s base{};\n" % r.embeds)
            out.append("  if (auto r = DecodeInto(bytes, base); !r) return r;\n")
            out.append("  static_cast<%s&>(*this) = std::move(base);\n" % r.embeds)
            out.append("  %s own{};\n" % name)
            out.append("  if (auto r = DecodeRecord(bytes, k%sOwnSpec, &own); !r) return r;\n" % name)
            for f in r.fields:
                out.append("  %s = std::move(own.%s);\n" % (f.name, f.name))
            out.append("  return {};\n}\n")
        for f in checks:
            out.append("\n")
            out.append(self.check_impl(r, f))
        for f in checks:
            if f.enum is not None:
                out.append("\nCheck %s::validate%sEnum(std::string_view path, std::string_view location,\n"
                           % (name, f.name))
                out.append("                          %s value) {\n" % ct.enum_param_type(f.type))
                out.append("  return CheckEnum(path, location, value, %s);\n}\n"
                           % enum_table_name(r, f))
        return "".join(out)

    def check_impl(self, r, f):
        t = f.type
        m = f.name
        path = cpp_string(f.report)
        loc = '"%s"' % LOCATION
        uses_formats = any(rule.kind in ("format", "nested", "items") for rule in f.rules)
        out = ["Check %s::validate%s(const FormatRegistry&%s) const {\n"
               % (r.name, m, " formats" if uses_formats else "")]
        kinds = [rule.kind for rule in f.rules]
        if "required" not in kinds:
            out.append("  if (%s) return std::nullopt;\n" % ct.empty_test(m, t))
        v = ct.value_expr(m, t)
        for rule in f.rules:
            k = rule.kind
            if k == "required":
                out.append("  if (auto e = CheckRequired(%s, %s, %s)) return e;\n"
                           % (path, loc, ct.present_test(m, t)))
            elif k == "pattern":
                out.append("  if (auto e = CheckPattern(%s, %s, %s,\n"
                           "                            %s)) {\n    return e;\n  }\n"
                           % (path, loc, v, cpp_string(rule.value)))
            elif k == "format":
                text = "%s.String()" % v if t.kind == "date-time" else v
                out.append("  if (auto e = CheckFormat(%s, %s, %s, %s, formats)) return e;\n"
                           % (path, loc, cpp_string(rule.value), text))
            elif k == "enum":
                out.append("  if (auto e = validate%sEnum(%s, %s, %s)) return e;\n" % (m, path, loc, v))
            elif k in ("minimum", "maximum"):
                fn = "CheckMinimum" if k == "minimum" else "CheckMaximum"
                if t.kind == "number":
                    out.append("  if (auto e = %s(%s, %s, %s, %s)) return e;\n"
                               % (fn, path, loc, v, ct.number_literal(rule.value, t)))
                else:
                    out.append("  if (auto e = %s(%s, %s, static_cast<std::int64_t>(%s), %s)) return e;\n"
                               % (fn, path, loc, v, ct.number_literal(rule.value, t)))
            elif k == "multiple_of":
                out.append("  if (auto e = CheckMultipleOf(%s, %s, static_cast<double>(%s), %s)) return e;\n"
                           % (path, loc, v, repr(float(rule.value))))
            elif k == "nested":
                if ct.is_optional(t):
                    out.append("  if (%s) {\n" % ct.present_test(m, t))
                    out.append("    if (auto r = %s->Validate(formats); !r) return std::move(r).error();\n" % m)
                    out.append("  }\n")
                else:
                    out.append("  if (auto r = %s.Validate(formats); !r) return std::move(r).error();\n" % m)
            elif k == "items":
                out.append("  if (%s) {\n" % ct.present_test(m, t))
                out.append("    for (const auto& item : *%s) {\n" % m)
                out.append("      if (!item) continue;\n")
                out.append("      if (auto r = item->Validate(formats); !r) return std::move(r).error();\n")
                out.append("    }\n  }\n")
        out.append("  return std::nullopt;\n}\n")
        return "".join(out)

    # ---- enumeration tables, umbrella, index -----------------------------

    def enum_header(self):
        out = [banner(self.all_source), "#pragma once\n\n#include <cstdint>\n#include <string>\n\n",
               '#include "models/validation.h"\n#include "platform/error.h"\n\n',
               "namespace %s {\n\n" % NAMESPACE]
        for r, f in self.desc.enum_fields():
            t = "std::string" if f is None else ct.enum_cpp_type(f.type)
            out.append("extern EnumTable<%s> %s;\n" % (t, enum_table_name(r, f)))
        out.append("\n// Fills every table from its JSON array literal, one after the other, in\n"
                   "// the order of the description; stops at the first literal that does not\n"
                   "// parse.\n"
                   "vt::platform::Result<void> BuildEnumTables();\n")
        out.append("\n}  // namespace %s\n" % NAMESPACE)
        return "".join(out)

    def enum_source(self):
        out = [banner(self.all_source), '#include "models/enum_tables.h"\n\n',
               "namespace %s {\n\n" % NAMESPACE]
        fields = self.desc.enum_fields()
        for r, f in fields:
            t = "std::string" if f is None else ct.enum_cpp_type(f.type)
            out.append("constinit EnumTable<%s> %s;\n" % (t, enum_table_name(r, f)))
        out.append("\nvt::platform::Result<void> BuildEnumTables() {\n")
        for r, f in fields:
            values = r.enum if f is None else f.enum
            out.append("  if (auto r = %s.Load(%s); !r) return r;\n"
                       % (enum_table_name(r, f), cpp_string(enum_literal(values))))
        out.append("  return {};\n}\n\n}  // namespace %s\n" % NAMESPACE)
        return "".join(out)

    def umbrella(self):
        out = [banner(self.all_source), "#pragma once\n// Every API record.\n\n"]
        for file in sorted(self.desc.files()):
            out.append('#include "models/%s.h"\n' % file)
        out.append('#include "models/start_up.h"\n')
        return "".join(out)

    def index(self):
        out = [banner(self.all_source), "#pragma once\n// The field table of every record, for code that works on all of them.\n\n",
               '#include "models/record.h"\n\nnamespace %s {\n\n' % NAMESPACE]
        recs = [r for r in self.desc.records if r.kind == "record"]
        for r in recs:
            out.append("extern const RecordSpec k%sSpec;\n" % r.name)
        out.append("\ninline constexpr const RecordSpec* kAllRecordSpecs[] = {\n")
        for r in recs:
            out.append("    &k%sSpec,\n" % r.name)
        out.append("};\n\n}  // namespace %s\n" % NAMESPACE)
        return "".join(out)
