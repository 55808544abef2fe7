#pragma once

#include "SettingsKey.h"

#include <algorithm>
#include <vector>

namespace qiv
{
// A table of settings without the entries of one type, in the same order: what a product that
// follows another's saved settings reads when it has no control for one of them.
inline std::vector<SettingEntry> entriesWithout (std::vector<SettingEntry> entries, int type)
{
    entries.erase (std::remove_if (entries.begin(), entries.end(), [type] (const SettingEntry& e) { return e.type == type; }),
                   entries.end());
    return entries;
}
} // namespace qiv
