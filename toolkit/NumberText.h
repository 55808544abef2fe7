#pragma once

#include <juce_core/juce_core.h>

namespace NumberText
{
// Reads text as a number the way settings texts have always been read: leading blanks, then a
// leading decimal number, anything after it ignored, and 0 for text without a number. A number
// too large or too small for a double reads as not-a-number, so range checks refuse it.
float parse (const juce::String& text);
} // namespace NumberText
