/*
 * Keeps one function-local settings set, built on first use, and saves it.
 */
#include "BroltSettings.h"

namespace brolt
{
peak::Settings& settings()
{
    static peak::Settings instance;
    return instance;
}

void saveMeterDefaults()
{
    settings().save();
}
} // namespace brolt
