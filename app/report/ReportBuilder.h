#pragma once

#include <memory>

#include "report/StoredDescription.h"
#include "report/TQuickRep.h"

// Builds a report from its stored object: every record starts from its defaults, held fields
// are applied in stored order, and the design values are derived at the end. Strict: an
// unknown, malformed, repeated or missing field fails the build with its name.
DescriptionResult<std::unique_ptr<TQuickRep>> buildReport(const StoredObject& object);
