// Writing records as JSON: keys in declaration order, omission by each
// field's rule, through the project's one JSON writer.

#include "models/base64.h"
#include "models/record.h"

namespace vt::models {
namespace {

// Whether a value counts as empty for omission. Date-times never do: their
// key is written in every case, the zero time included.
bool IsEmpty(const TypeSpec& t, const void* v) {
  if (t.optional) return !t.has(v);
  switch (t.kind) {
    case Kind::kString: return static_cast<const std::string*>(v)->empty();
    case Kind::kInt32: return *static_cast<const std::int32_t*>(v) == 0;
    case Kind::kInt64: return *static_cast<const std::int64_t*>(v) == 0;
    case Kind::kNumber: return *static_cast<const double*>(v) == 0;
    case Kind::kBool: return !*static_cast<const bool*>(v);
    case Kind::kBytes: return static_cast<const Bytes*>(v)->empty();
    case Kind::kList: return t.size(v) == 0;
    case Kind::kMap: {
      bool any = false;
      t.each(v, &any, [](void* ctx, std::string_view, const void*) {
        *static_cast<bool*>(ctx) = true;
        return false;
      });
      return !any;
    }
    case Kind::kDateTime:
    case Kind::kRaw:
    case Kind::kRecord: return false;
  }
  return false;
}

// A present optional list or map without elements is empty as well.
bool IsEmptyField(const TypeSpec& t, const void* v) {
  if (t.optional) {
    const void* inner = t.get(v);
    if (inner == nullptr) return true;
    if (t.kind == Kind::kList || t.kind == Kind::kMap) {
      TypeSpec plain = t;
      plain.optional = false;
      return IsEmpty(plain, inner);
    }
    return false;
  }
  return IsEmpty(t, v);
}

struct MapContext {
  vt::json::Writer* w;
  const TypeSpec* element;
};

}  // namespace

bool WriteRecord(vt::json::Writer& w, const RecordSpec& spec, const void* record) {
  w.BeginObject();
  void* r = const_cast<void*>(record);  // the member accessors only compute addresses
  for (const auto& f : spec.fields) {
    const void* m = f.member(r);
    if (f.type->kind != Kind::kDateTime || f.type->optional) {
      if (f.emit == Emit::kOmitEmpty && IsEmptyField(*f.type, m)) continue;
      if (f.emit == Emit::kWhenPresent && f.type->optional && !f.type->has(m)) continue;
    }
    f.quoted_key.empty() ? w.Key(f.key) : w.QuotedKey(f.quoted_key);
    if (!WriteValue(w, *f.type, m)) return false;
  }
  w.EndObject();
  return true;
}

bool WriteValue(vt::json::Writer& w, const TypeSpec& t, const void* v) {
  if (t.optional) {
    v = t.get(v);
    if (v == nullptr) {
      w.Null();
      return true;
    }
  }
  switch (t.kind) {
    case Kind::kString: w.String(*static_cast<const std::string*>(v)); return true;
    case Kind::kInt32: w.Int(*static_cast<const std::int32_t*>(v)); return true;
    case Kind::kInt64: w.Int(*static_cast<const std::int64_t*>(v)); return true;
    case Kind::kNumber: return w.Double(*static_cast<const double*>(v));
    case Kind::kBool: w.Bool(*static_cast<const bool*>(v)); return true;
    case Kind::kDateTime: w.String(static_cast<const DateTime*>(v)->String()); return true;
    case Kind::kBytes: w.String(Base64Encode(*static_cast<const Bytes*>(v))); return true;
    case Kind::kRaw: {
      const auto& text = static_cast<const RawJSON*>(v)->text;
      w.Raw(text.empty() ? std::string_view("null") : std::string_view(text));
      return true;
    }
    case Kind::kRecord: return WriteRecord(w, *t.record, v);
    case Kind::kList: {
      w.BeginArray();
      const std::size_t n = t.size(v);
      for (std::size_t i = 0; i < n; ++i) {
        if (!WriteValue(w, *t.element, t.at(v, i))) return false;
      }
      w.EndArray();
      return true;
    }
    case Kind::kMap: {
      // std::map keeps the keys in byte order, the order JSON maps are
      // written in.
      w.BeginObject();
      MapContext ctx{&w, t.element};
      const bool ok = t.each(v, &ctx, [](void* c, std::string_view key, const void* value) {
        auto* mc = static_cast<MapContext*>(c);
        mc->w->Key(key);
        return WriteValue(*mc->w, *mc->element, value);
      });
      if (!ok) return false;
      w.EndObject();
      return true;
    }
  }
  return false;
}

}  // namespace vt::models
