#include "GaskelSettings.h"

#include <algorithm>

namespace gaskel
{
int peakTypeFor (int gaskelType)
{
    return gaskelType >= referenceType && gaskelType <= overReferenceType ? gaskelType + 1 : 0;
}

std::vector<qiv::SettingEntry> settingEntries()
{
    auto entries = peak::settingEntries();
    entries.erase (std::remove_if (entries.begin(), entries.end(),
                                   [] (const qiv::SettingEntry& e) { return e.type == peak::midAttenType; }),
                   entries.end());
    return entries;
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
