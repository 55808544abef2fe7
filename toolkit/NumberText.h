#pragma once

#include <juce_core/juce_core.h>

namespace NumberText
{
// Reads text as a number the way settings texts have always been read: leading blanks, then a
// leading decimal number (one optional sign), anything after it ignored, and 0 for text without
// a number. A number too large for a double reads as not-a-number, so range checks refuse it;
// one too small reads as 0, as the C library reads it. Hexadecimal, "inf" and "nan" texts are
// not read as such: they read as their leading decimal digit ("0x10" as 0) or as 0.
float parse (const juce::String& text);
} // namespace NumberText
