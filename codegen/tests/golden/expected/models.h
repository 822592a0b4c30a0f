// generated from api/records/*.json, do not edit
#pragma once
// Every API record.

#include "models/box.h"
#include "models/link.h"
#include "models/shade.h"
#include "models/start_up.h"
