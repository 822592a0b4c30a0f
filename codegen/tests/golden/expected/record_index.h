// generated from api/records/*.json, do not edit
#pragma once
// The field table of every record, for code that works on all of them.

#include "models/record.h"

namespace vt::models {

extern const RecordSpec kLinkSpec;
extern const RecordSpec kNamedLinkSpec;
extern const RecordSpec kBoxSpec;
extern const RecordSpec kBoxLidSpec;

inline constexpr const RecordSpec* kAllRecordSpecs[] = {
    &kLinkSpec,
    &kNamedLinkSpec,
    &kBoxSpec,
    &kBoxLidSpec,
};

}  // namespace vt::models
