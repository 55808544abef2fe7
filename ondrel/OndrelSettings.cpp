#include "OndrelSettings.h"

#include <algorithm>

namespace ondrel
{
int vuTypeFor (int ondrelType)
{
    switch (ondrelType)
    {
        case meterTypeType: return vu::meterTypeType;
        case referenceType: return vu::referenceType;
        case integrationType: return vu::integrationType;
        case backlightType: return vu::backlightType;
        case holdTimeType: return vu::holdTimeType;
        case overCountType: return vu::overCountType;
        case overReferenceType: return vu::overReferenceType;
        default: return 0;
    }
}

std::vector<qiv::SettingEntry> settingEntries()
{
    auto entries = vu::settingEntries();
    entries.erase (std::remove_if (entries.begin(), entries.end(),
                                   [] (const qiv::SettingEntry& e) { return e.type == vu::midAttenType; }),
                   entries.end());
    return entries;
}

vu::Settings& settings()
{
    static vu::Settings instance (settingEntries(), vu::HoldStepProduct::singlePrecision);
    return instance;
}

qiv::PollerClaim& pollerClaim()
{
    static qiv::PollerClaim claim;
    return claim;
}
} // namespace ondrel
