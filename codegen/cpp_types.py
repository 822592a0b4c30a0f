"""Maps description types to C++.

Absent and empty stay apart through std::optional: a type marked "?" is
held in one, and so is every nested record, list and map (an absent list is
not an empty list). List elements that are records may be null, so they are
std::optional too; list elements of other types are plain (a null element
reads as the empty value).
"""

from description import TypeRef

_SCALAR_CPP = {
    "string": "std::string",
    "uuid": "std::string",
    "int32": "std::int32_t",
    "int64": "std::int64_t",
    "number": "double",
    "bool": "bool",
    "date-time": "DateTime",
    "bytes": "Bytes",
    "raw": "RawJSON",
}

_STD_INCLUDES = {
    "string": ["<string>"],
    "uuid": ["<string>"],
    "int32": ["<cstdint>"],
    "int64": ["<cstdint>"],
}


def value_type(t: TypeRef, element=False) -> str:
    """The C++ type of a value of `t`, without the optional wrapper."""
    if t.kind == "list":
        return "std::vector<%s>" % element_type(t.element)
    if t.kind == "map":
        return "std::map<std::string, %s>" % element_type(t.element)
    if t.kind == "record":
        return t.record
    return _SCALAR_CPP[t.kind]


def element_type(t: TypeRef) -> str:
    if t.kind == "record" or t.optional:
        return "std::optional<%s>" % value_type(t)
    return value_type(t)


def cpp_type(t: TypeRef) -> str:
    """The C++ type of a member holding `t`."""
    if t.optional or t.kind in ("list", "map"):
        return "std::optional<%s>" % value_type(t)
    return value_type(t)


def is_optional(t: TypeRef) -> bool:
    return t.optional or t.kind in ("list", "map")


def includes(t: TypeRef) -> set:
    out = {"<optional>"} if is_optional(t) else set()
    if t.kind in ("list",):
        out |= {"<vector>"} | includes_of_element(t.element)
    elif t.kind == "map":
        out |= {"<map>", "<string>"} | includes_of_element(t.element)
    else:
        out |= set(_STD_INCLUDES.get(t.kind, []))
    return out


def includes_of_element(t: TypeRef) -> set:
    out = includes(t)
    if t.kind == "record":
        out.add("<optional>")
    return out


def empty_test(member: str, t: TypeRef) -> str:
    """C++ condition: the member holds its type's empty value (validation
    skips such fields unless they are required)."""
    if is_optional(t):
        return "!%s.has_value()" % member
    return {
        "string": "%s.empty()",
        "uuid": "%s.empty()",
        "int32": "%s == 0",
        "int64": "%s == 0",
        "number": "%s == 0",
        "bool": "!%s",
        "date-time": "%s.IsZero()",
        "bytes": "%s.empty()",
    }.get(t.kind, "false && &%s") % member


def present_test(member: str, t: TypeRef) -> str:
    """C++ condition for the rule required."""
    if is_optional(t):
        return "%s.has_value()" % member
    return "!(%s)" % empty_test(member, t)


def value_expr(member: str, t: TypeRef) -> str:
    """The plain value of a member (after a presence check)."""
    return "(*%s)" % member if is_optional(t) else member


def enum_cpp_type(t: TypeRef) -> str:
    return {"string": "std::string", "uuid": "std::string", "int32": "std::int32_t",
            "int64": "std::int64_t"}[t.kind]


def enum_param_type(t: TypeRef) -> str:
    base = enum_cpp_type(t)
    return "const std::string&" if base == "std::string" else base


def number_literal(v, t: TypeRef) -> str:
    if t.kind in ("int32", "int64") and isinstance(v, int):
        return "std::int64_t{%d}" % v
    return repr(float(v))
