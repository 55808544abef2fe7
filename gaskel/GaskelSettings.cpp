/*
 * Backs Gaskel's settings header with function-local statics, each built on its first call and
 * shared by every later caller in the process.
 */
#include "GaskelSettings.h"

#include "SettingEntries.h"

namespace gaskel
{
int peakTypeFor (int gaskelType)
{
    // Only codes 2 to 7 shift up by one: 7 gives 8, while 1 or 8 give 0.
    return gaskelType >= referenceType && gaskelType <= overReferenceType ? gaskelType + 1 : 0;
}

std::vector<qiv::SettingEntry> settingEntries()
{
    return qiv::entriesWithout (peak::settingEntries(), peak::midAttenType);
}

peak::Settings& settings()
{
    static peak::Settings instance (settingEntries());
    return instance;
}

std::atomic<double>& runningRate()
{
    static std::atomic<double> rate { 44100.0 };
    return rate;
}

qiv::PollerClaim& pollerClaim()
{
    static qiv::PollerClaim claim;
    return claim;
}
} // namespace gaskel
