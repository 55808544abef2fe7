#pragma once

#include <juce_graphics/juce_graphics.h>

#include <initializer_list>

// The backlit VU faces: a strip of the one meter face lit at five backlight levels, and the
// composition of a front page's background from its base picture and one row of the strip.
namespace vu
{
constexpr int faceWidth = 250;
constexpr int faceHeight = 122;
constexpr int faceLevels = 5;

// The strip of the family's face, row k (source y 122 k) lit at level k, from a dim amber at 0
// to the brightest, whitest face at 4.
juce::Image loadFaceStrip();

// The strip row of a backlight setting (0..1): round half up of 4 v, kept within 0..4.
int backlightRowFor (double backlightSetting) noexcept;

// A page's background: a new copy of base, owned by the caller, with row `row` (0..4) of the
// strip drawn unscaled at each face origin. The base picture itself is never drawn into, since
// the framework's image cache hands the same picture to every page that loads it. An invalid
// base gives an invalid image; an invalid strip a plain copy of base.
juce::Image composeFaces (const juce::Image& base, const juce::Image& strip, int row,
                          std::initializer_list<juce::Point<int>> faceOrigins);
} // namespace vu
