// generated from api/records/tiny.json, do not edit
#include "models/link.h"

namespace vt::models {
namespace {

constexpr FieldSpec kLinkFields[] = {
    {"href", kTypeOf<std::string>, Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<Link*>(r)->Href; },
     "\"href\""},
    {"id", kTypeOf<std::string>, Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<Link*>(r)->ID; },
     "\"id\""},
};

constexpr FieldSpec kNamedLinkFields[] = {
    {"href", kTypeOf<std::string>, Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<NamedLink*>(r)->Href; },
     "\"href\""},
    {"id", kTypeOf<std::string>, Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<NamedLink*>(r)->ID; },
     "\"id\""},
    {"name", kTypeOf<std::optional<std::string>>, Emit::kWhenPresent,
     [](void* r) -> void* { return &static_cast<NamedLink*>(r)->Name; },
     "\"name\""},
};

constexpr FieldSpec kNamedLinkOwnFields[] = {
    {"name", kTypeOf<std::optional<std::string>>, Emit::kWhenPresent,
     [](void* r) -> void* { return &static_cast<NamedLink*>(r)->Name; },
     "\"name\""},
};

}  // namespace

constinit const RecordSpec kLinkSpec{"Link", kLinkFields, kCreateRecord<Link>,
                                  kDestroyRecord<Link>};

Validation Link::Validate(const FormatRegistry& formats) const {
  std::vector<ValidationError> failures;
  if (auto e = validateHref(formats)) failures.push_back(std::move(*e));
  if (auto e = validateID(formats)) failures.push_back(std::move(*e));
  return Collect(std::move(failures));
}

Result<std::string> Link::MarshalBinary() const { return Encode(*this); }

Result<void> Link::UnmarshalBinary(std::string_view bytes) {
  auto fresh = Decode<Link>(bytes);
  if (!fresh) return std::unexpected(std::move(fresh.error()));
  *this = std::move(*fresh);
  return {};
}

Check Link::validateHref(const FormatRegistry&) const {
  if (Href.empty()) return std::nullopt;
  if (auto e = CheckPattern("href", "body", Href,
                            "^http(s)?:\\/\\/([^\\/?#]*)([^?#]*)(\\?([^#]*))?(#(.*))?$")) {
    return e;
  }
  return std::nullopt;
}

Check Link::validateID(const FormatRegistry& formats) const {
  if (ID.empty()) return std::nullopt;
  if (auto e = CheckFormat("id", "body", "uuid", ID, formats)) return e;
  return std::nullopt;
}

constinit const RecordSpec kNamedLinkSpec{"NamedLink", kNamedLinkFields, kCreateRecord<NamedLink>,
                                  kDestroyRecord<NamedLink>};
namespace {
constinit const RecordSpec kNamedLinkOwnSpec{"NamedLink", kNamedLinkOwnFields, kCreateRecord<NamedLink>,
                                     kDestroyRecord<NamedLink>};
}  // namespace

Validation NamedLink::Validate(const FormatRegistry& formats) const {
  std::vector<ValidationError> failures;
  if (auto r = Link::Validate(formats); !r) failures.push_back(std::move(r).error());
  if (auto e = validateName(formats)) failures.push_back(std::move(*e));
  return Collect(std::move(failures));
}

Result<std::string> NamedLink::MarshalBinary() const { return Encode(*this); }

Result<void> NamedLink::UnmarshalBinary(std::string_view bytes) {
  auto fresh = Decode<NamedLink>(bytes);
  if (!fresh) return std::unexpected(std::move(fresh.error()));
  *this = std::move(*fresh);
  return {};
}

Result<std::string> NamedLink::MarshalJSON() const { return Encode(*this); }

Result<void> NamedLink::UnmarshalJSON(std::string_view bytes) {
  Link base{};
  if (auto r = DecodeInto(bytes, base); !r) return r;
  static_cast<Link&>(*this) = std::move(base);
  NamedLink own{};
  if (auto r = DecodeRecord(bytes, kNamedLinkOwnSpec, &own); !r) return r;
  Name = std::move(own.Name);
  return {};
}

Check NamedLink::validateName(const FormatRegistry&) const {
  if (auto e = CheckRequired("name", "body", Name.has_value())) return e;
  if (auto e = CheckPattern("name", "body", (*Name),
                            "^[A-Za-z][-A-Za-z0-9_]*$")) {
    return e;
  }
  return std::nullopt;
}

}  // namespace vt::models
