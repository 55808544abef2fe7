#pragma once

#include "VuMeterSettings.h"

namespace tessil
{
// Qiv Tessil's process-wide set of VU settings, shared by every instance in the process; the
// first processor constructed loads it from the store.
vu::Settings& settings();

// Saves that set (closing a meter, and later leaving the window's settings page).
void saveMeterDefaults();
} // namespace tessil
