#pragma once
// Test support: works on any record by its name, through its field table.

#include <memory>
#include <string>
#include <string_view>

#include "models/record.h"
#include "models/record_index.h"

namespace vt::models {

inline const RecordSpec* FindRecordSpec(std::string_view name) {
  for (const RecordSpec* s : kAllRecordSpecs) {
    if (s->name == name) return s;
  }
  return nullptr;
}

// Decodes `json` into a fresh record of the named type and writes it back
// compactly; the decoding error's text on failure, prefixed "error: ".
inline std::string Reencode(std::string_view record, std::string_view json, int indent = 0) {
  const RecordSpec* spec = FindRecordSpec(record);
  if (spec == nullptr) return "error: no record " + std::string(record);
  std::unique_ptr<void, void (*)(void*)> value(spec->create(), spec->destroy);
  if (auto r = DecodeRecord(json, *spec, value.get()); !r) return "error: " + r.error().message;
  vt::json::Writer w(indent);
  if (!WriteRecord(w, *spec, value.get())) return "error: not writable";
  return w.Take();
}

}  // namespace vt::models
