#pragma once

#include "PeakMeterSettings.h"

namespace brolt
{
// Qiv Brolt's process-wide set of peak programme settings, shared by every instance in the
// process; the first processor constructed loads it from the store.
peak::Settings& settings();

// Saves that set (leaving the back page, closing a meter).
void saveMeterDefaults();
} // namespace brolt
