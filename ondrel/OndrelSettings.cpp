/*
 * Maps Ondrel's seven codes to the family's, and builds the process-wide settings set and poller
 * claim as function-local statics made on first call.
 */
#include "OndrelSettings.h"

#include "SettingEntries.h"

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
        // Any other number, 1 and 9 included, maps to 0, which setMeterSetting ignores.
        default: return 0;
    }
}

std::vector<qiv::SettingEntry> settingEntries()
{
    return qiv::entriesWithout (vu::settingEntries(), vu::midAttenType);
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
