// Build-time generator of the VU family's own images: the face strip that every VU front page
// composes its backlit faces from, and the over LED strip of the needle meter.
// Usage: qiv_vu_artgen <output folder>

#include "VuArtwork.h"

int main (int argc, char** argv)
{
    return artstyle::writeArtwork (argc, argv, { { "face_strip.png", vu::artwork::makeFaceStrip() },
                                                 { "over_led.png", artstyle::makeOverLedStrip() } });
}
