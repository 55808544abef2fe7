// Build-time generator of the peak programme family's own images: the over LED strip that every
// needle meter of the family draws.
// Usage: qiv_peak_artgen <output folder>

#include "PeakArtwork.h"

int main (int argc, char** argv)
{
    return artstyle::writeArtwork (argc, argv, { { "over_led.png", artstyle::makeOverLedStrip() } });
}
