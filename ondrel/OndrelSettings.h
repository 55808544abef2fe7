#pragma once

#include "SettingsPoller.h"
#include "VuMeterSettings.h"

#include <vector>

// Qiv Ondrel has no settings page: it meters with the VU settings that Qiv Tessil saves, read
// from the store into a set of its own (one per loaded deliverable, shared by every Ondrel in the
// process and separate from Tessil's). It only reads the store.
namespace ondrel
{
// Ondrel's numbering of the seven settings it follows; the family numbers them 3 and 5 to 10 and
// has an M attenuation that Ondrel has no code for.
enum SettingType
{
    meterTypeType = 2,
    referenceType = 3,
    integrationType = 4,
    backlightType = 5,
    holdTimeType = 6,
    overCountType = 7,
    overReferenceType = 8
};

// The family's code for an Ondrel code, 0 (a code that changes nothing) for any other number.
int vuTypeFor (int ondrelType);

// The family's table without the M attenuation.
std::vector<qiv::SettingEntry> settingEntries();

// The process-wide set. Its hold steps come from 80 v formed in single precision.
vu::Settings& settings();

// Which open window re-reads the settings periodically.
qiv::PollerClaim& pollerClaim();
} // namespace ondrel
