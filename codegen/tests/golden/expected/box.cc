// generated from api/records/tiny.json, do not edit
#include "models/box.h"

#include "models/enum_tables.h"

namespace vt::models {
namespace {

constexpr FieldSpec kBoxLidFields[] = {
    {"color", kTypeOf<std::string>, Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<BoxLid*>(r)->Color; },
     "\"color\""},
};

constexpr FieldSpec kBoxFields[] = {
    {"at", kTypeOf<DateTime>, Emit::kAlways,
     [](void* r) -> void* { return &static_cast<Box*>(r)->At; },
     "\"at\""},
    {"size", kTypeOf<std::int32_t>, Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<Box*>(r)->Size; },
     "\"size\""},
    {"weight", kTypeOf<std::optional<std::int64_t>>, Emit::kAlways,
     [](void* r) -> void* { return &static_cast<Box*>(r)->Weight; },
     "\"weight\""},
    {"ratio", kTypeOf<double>, Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<Box*>(r)->Ratio; },
     "\"ratio\""},
    {"on", kTypeOf<bool>, Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<Box*>(r)->On; },
     "\"on\""},
    {"data", kTypeOf<Bytes>, Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<Box*>(r)->Data; },
     "\"data\""},
    {"any", kTypeOf<std::optional<RawJSON>>, Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<Box*>(r)->Any; },
     "\"any\""},
    {"tags", kTypeOf<std::optional<std::map<std::string, std::string>>>, Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<Box*>(r)->Tags; },
     "\"tags\""},
    {"kind", kTypeOf<std::string>, Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<Box*>(r)->Kind; },
     "\"kind\""},
    {"links", kTypeOf<std::optional<std::vector<std::optional<NamedLink>>>>, Emit::kAlways,
     [](void* r) -> void* { return &static_cast<Box*>(r)->Links; },
     "\"links\""},
    {"main", kTypeOf<std::optional<Link>>, Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<Box*>(r)->Main; },
     "\"main\""},
    {"lid", kTypeOf<std::optional<BoxLid>>, Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<Box*>(r)->Lid; },
     "\"lid\""},
};

}  // namespace

constinit const RecordSpec kBoxLidSpec{"BoxLid", kBoxLidFields, kCreateRecord<BoxLid>,
                                  kDestroyRecord<BoxLid>};

Validation BoxLid::Validate(const FormatRegistry& formats) const {
  std::vector<ValidationError> failures;
  if (auto e = validateColor(formats)) failures.push_back(std::move(*e));
  return Collect(std::move(failures));
}

Result<std::string> BoxLid::MarshalBinary() const { return Encode(*this); }

Result<void> BoxLid::UnmarshalBinary(std::string_view bytes) {
  auto fresh = Decode<BoxLid>(bytes);
  if (!fresh) return std::unexpected(std::move(fresh.error()));
  *this = std::move(*fresh);
  return {};
}

Check BoxLid::validateColor(const FormatRegistry&) const {
  if (Color.empty()) return std::nullopt;
  if (auto e = validateColorEnum("lid.color", "body", Color)) return e;
  return std::nullopt;
}

Check BoxLid::validateColorEnum(std::string_view path, std::string_view location,
                          const std::string& value) {
  return CheckEnum(path, location, value, BoxLidColorEnum);
}

constinit const RecordSpec kBoxSpec{"Box", kBoxFields, kCreateRecord<Box>,
                                  kDestroyRecord<Box>};

Validation Box::Validate(const FormatRegistry& formats) const {
  std::vector<ValidationError> failures;
  if (auto e = validateAt(formats)) failures.push_back(std::move(*e));
  if (auto e = validateSize(formats)) failures.push_back(std::move(*e));
  if (auto e = validateWeight(formats)) failures.push_back(std::move(*e));
  if (auto e = validateRatio(formats)) failures.push_back(std::move(*e));
  if (auto e = validateKind(formats)) failures.push_back(std::move(*e));
  if (auto e = validateLinks(formats)) failures.push_back(std::move(*e));
  if (auto e = validateMain(formats)) failures.push_back(std::move(*e));
  if (auto e = validateLid(formats)) failures.push_back(std::move(*e));
  return Collect(std::move(failures));
}

Result<std::string> Box::MarshalBinary() const { return Encode(*this); }

Result<void> Box::UnmarshalBinary(std::string_view bytes) {
  auto fresh = Decode<Box>(bytes);
  if (!fresh) return std::unexpected(std::move(fresh.error()));
  *this = std::move(*fresh);
  return {};
}

Check Box::validateAt(const FormatRegistry& formats) const {
  if (At.IsZero()) return std::nullopt;
  if (auto e = CheckFormat("at", "body", "date-time", At.String(), formats)) return e;
  return std::nullopt;
}

Check Box::validateSize(const FormatRegistry&) const {
  if (Size == 0) return std::nullopt;
  if (auto e = validateSizeEnum("size", "body", Size)) return e;
  return std::nullopt;
}

Check Box::validateWeight(const FormatRegistry&) const {
  if (auto e = CheckRequired("weight", "body", Weight.has_value())) return e;
  if (auto e = CheckMinimum("weight", "body", static_cast<std::int64_t>((*Weight)), std::int64_t{1})) return e;
  if (auto e = CheckMaximum("weight", "body", static_cast<std::int64_t>((*Weight)), std::int64_t{9})) return e;
  if (auto e = CheckMultipleOf("weight", "body", static_cast<double>((*Weight)), 3.0)) return e;
  return std::nullopt;
}

Check Box::validateRatio(const FormatRegistry&) const {
  if (Ratio == 0) return std::nullopt;
  if (auto e = CheckMaximum("ratio", "body", Ratio, 0.5)) return e;
  return std::nullopt;
}

Check Box::validateKind(const FormatRegistry&) const {
  if (Kind.empty()) return std::nullopt;
  if (auto e = validateKindEnum("kind", "body", Kind)) return e;
  return std::nullopt;
}

Check Box::validateLinks(const FormatRegistry& formats) const {
  if (!Links.has_value()) return std::nullopt;
  if (Links.has_value()) {
    for (const auto& item : *Links) {
      if (!item) continue;
      if (auto r = item->Validate(formats); !r) return std::move(r).error();
    }
  }
  return std::nullopt;
}

Check Box::validateMain(const FormatRegistry& formats) const {
  if (!Main.has_value()) return std::nullopt;
  if (Main.has_value()) {
    if (auto r = Main->Validate(formats); !r) return std::move(r).error();
  }
  return std::nullopt;
}

Check Box::validateLid(const FormatRegistry& formats) const {
  if (!Lid.has_value()) return std::nullopt;
  if (Lid.has_value()) {
    if (auto r = Lid->Validate(formats); !r) return std::move(r).error();
  }
  return std::nullopt;
}

Check Box::validateSizeEnum(std::string_view path, std::string_view location,
                          std::int32_t value) {
  return CheckEnum(path, location, value, BoxSizeEnum);
}

Check Box::validateKindEnum(std::string_view path, std::string_view location,
                          const std::string& value) {
  return CheckEnum(path, location, value, BoxKindEnum);
}

}  // namespace vt::models
