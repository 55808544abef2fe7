#pragma once

#include "SwitchKeys.h"

// Where Qiv Tessil's front page puts its two VU movements and their backlit faces, and where the
// back page puts its controls. The artwork generator prints the faces, their surrounds and the
// control legends at the same places, so the pictures and the controls stay in register.
namespace tessil::layout
{
// The meters (250 x 116) and the face rectangles behind them (250 x 122, reaching 6 pixels below).
constexpr int leftMeterX = 12;
constexpr int rightMeterX = 277;
constexpr int metersY = 16;

// Back page controls (x, y, width, height).
struct Box
{
    int x, y, w, h;
};
constexpr Box backlightKnob { 195, 33, 43, 41 };
constexpr Box integrationKnob { 105, 33, 43, 41 };
constexpr Box referenceKnob { 24, 34, 43, 41 };
constexpr Box meterTypeButton { 140, 125, 65, 41 };
constexpr Box midAttenSelector { 215, 125, 70, 41 };
constexpr Box holdTimeKnob { 64, 108, 43, 41 };
constexpr Box overReferenceKnob { 434, 33, 43, 41 };
constexpr Box overCountKnob { 475, 109, 43, 41 };

// The keys of the back page's segmented switches, in their film-strip frames: the meter type
// switch (65 x 41: A, B) and the M attenuation selector (70 x 41: M0, M3, M6).
inline constexpr qiv::KeyRow meterTypeKeys { 4.0f, 10.0f, 57.0f, 24.0f, 2 };
inline constexpr qiv::KeyRow midAttenKeys { 2.0f, 10.0f, 66.0f, 24.0f, 3 };

// The back page's printed texts (the version and the three value labels).
constexpr Box versionBox { 290, 84, 110, 14 };
constexpr Box referenceLabel { 14, 73, 62, 14 };
constexpr Box integrationLabel { 100, 72, 52, 14 };
constexpr Box holdTimeLabel { 59, 147, 52, 14 };
} // namespace tessil::layout
