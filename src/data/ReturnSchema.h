#pragma once
#include "Schema.h"

namespace varnok {

// The tables of the return documents and the guards they put on the sales and receipt lines
// (see ReturnSchema.cpp for the tables and their columns).
SchemaFeature returnsFeature();

} // namespace varnok
