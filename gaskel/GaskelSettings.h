#pragma once

#include "PeakMeterSettings.h"
#include "SettingsPoller.h"

#include <atomic>

// Qiv Gaskel has no settings page: it meters with the peak programme settings that Qiv Brolt's
// back page saves, read from the store into a set of its own (one per loaded deliverable, shared
// by every Gaskel in the process and separate from Brolt's). It only reads the store.
namespace gaskel
{
// Gaskel's numbering of the six settings it follows, one below the family's codes; the family's
// M attenuation has no Gaskel code.
enum SettingType
{
    referenceType = 2,
    integrationType = 3,
    holdTimeType = 4,
    returnTimeType = 5,
    overCountType = 6,
    overReferenceType = 7
};

// The family's code for a Gaskel code, 0 (a code that changes nothing) for any other number.
int peakTypeFor (int gaskelType);

// The family's table without the M attenuation.
std::vector<qiv::SettingEntry> settingEntries();

// The process-wide set.
peak::Settings& settings();

// The rate the process's Gaskels run at: the last usable rate any of them was prepared with,
// 44100 before that. Reloads compute the coefficients with it, so that a new instance (or a
// host's scan) never puts the running ones on another rate's ballistics.
std::atomic<double>& runningRate();

// Which open window re-reads the settings periodically.
qiv::PollerClaim& pollerClaim();
} // namespace gaskel
