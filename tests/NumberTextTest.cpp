#include "NumberText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
// What the C library's strtod makes of a text, as the reader must give it: the value as a
// float, or not-a-number where strtod overflows (so range checks refuse the text).
float strtodReading (const std::string& text)
{
    errno = 0;
    const double value = std::strtod (text.c_str(), nullptr);
    if (errno == ERANGE && std::fabs (value) == HUGE_VAL)
        return std::nanf ("");
    return (float) value;
}

void expectSameFloat (float actual, float expected, const std::string& text)
{
    if (std::isnan (expected))
        EXPECT_TRUE (std::isnan (actual)) << "'" << text << "' read as " << actual;
    else
        EXPECT_EQ (actual, expected) << "'" << text << "'";
}
} // namespace

TEST (NumberText, ReadsOddTextsAsTheCLibraryDoes)
{
    const std::string manyZeros (400, '0');
    const std::string texts[] = {
        // plain numbers, blanks before them and junk after them
        "0.5", "1", "-1", "+1", "  0.25", "\t\n 1.5", "0.5 dB", "  -.5e1xyz", "12abc", "1,5",
        // where the number ends early
        ".5", "5.", "-.5", "+.5", "1e", "1e+", "1e-", "1E2", "1.5e+2x", "0000.125",
        // no leading number at all
        "", " ", "-", "+", ".", "-.", "e5", "abc", "- 5",
        // a second sign is no number
        "+-0.5", "-+1", "++1", "--1",
        // too small for a double: 0 (and denormals as they are, which are 0 as floats)
        "1e-400", "-1e-400", "0." + manyZeros + "1", "1e-3000000000", "4.9e-324", "2.4e-324",
        "2.2250738585072011e-308", "1e-310", "1e-45", "1.4e-45", "7e-46",
        // too large for a double: not-a-number; too large for a float only: infinity
        "1e400", "-1e400", "1" + manyZeros, "0.5e3000000000", "1e39", "-3.5e38", "1.7976931348623157e308",
    };
    for (const auto& text : texts)
        expectSameFloat (NumberText::parse (juce::String (text)), strtodReading (text), text);
}

TEST (NumberText, DiffersFromTheCLibraryOnlyWhereMeant)
{
    // Settings texts are decimal numbers: hexadecimal, infinity and not-a-number texts written
    // by hand would otherwise slip past the range checks or read as something unexpected.
    struct Case
    {
        const char* text;
        float expected;
        const char* why;
    };
    const Case cases[] = {
        { "0x10", 0.0f, "hexadecimal: only the leading 0 is a decimal number" },
        { "0x1p3", 0.0f, "hexadecimal with a binary exponent" },
        { "-0x10", 0.0f, "signed hexadecimal" },
        { "inf", 0.0f, "infinity has no leading decimal number" },
        { "-infinity", 0.0f, "infinity, spelled out" },
        { "nan", 0.0f, "not-a-number text" },
        { "  NAN(123)", 0.0f, "not-a-number with a payload" },
    };
    for (const auto& c : cases)
    {
        const auto ours = NumberText::parse (c.text);
        EXPECT_EQ (ours, c.expected) << c.text << ": " << c.why;

        // The difference is real: the C library reads these otherwise.
        const auto theirs = strtodReading (c.text);
        EXPECT_TRUE (std::isnan (theirs) || theirs != c.expected) << c.text;
    }
}
