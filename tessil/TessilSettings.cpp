/*
 * Holds the process-wide settings object, built on first use, and saves it on request.
 */
#include "TessilSettings.h"

namespace tessil
{
vu::Settings& settings()
{
    static vu::Settings instance;
    return instance;
}

void saveMeterDefaults()
{
    settings().save();
}
} // namespace tessil
