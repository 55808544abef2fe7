// A process that changes one of Qiv Tessil's settings and saves them as Tessil does: loads the
// whole set from the store, sets the one value and saves the set. Started by the tests of the
// meter that follows Tessil's settings; XDG_CONFIG_HOME comes from the parent.
//
//   tessil_settings_helper <family type code> <value 0..1>
//
// Exits 0 when the save succeeded.

#include "TessilSettings.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: tessil_settings_helper <type> <value>\n");
        return 2;
    }
    auto& settings = tessil::settings();
    settings.load();
    settings.set (juce::String (argv[1]).getIntValue(), juce::String (argv[2]).getFloatValue());
    const bool saved = settings.save();
    std::printf ("%s\n", saved ? "saved" : "not saved");
    return saved ? 0 : 1;
}
