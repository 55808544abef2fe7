#include "NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace
{
bool isDigit (char c) { return c >= '0' && c <= '9'; }

// For a decimal number too large or too small for a double (the text from_chars took, sign
// already skipped): whether it is too small, i.e. whether its first significant digit lies
// after the decimal point once the exponent is applied. Counts are clamped, so a long run of
// digits cannot overflow them.
bool isUnderflow (const char* p, const char* end)
{
    constexpr long long clamp = 1000000000LL;
    long long place = 0; // decimal place of the first non-zero digit: 0 for units, -1 for tenths
    bool found = false;
    for (; p != end && isDigit (*p); ++p)
    {
        if (found)
            place = std::min (place + 1, clamp);
        else if (*p != '0')
            found = true;
    }
    if (p != end && *p == '.')
    {
        ++p;
        for (long long i = 1; p != end && isDigit (*p); ++p, i = std::min (i + 1, clamp))
        {
            if (! found && *p != '0')
            {
                place = -i;
                found = true;
            }
        }
    }

    long long exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E'))
    {
        ++p;
        const bool negative = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+'))
            ++p;
        for (; p != end && isDigit (*p); ++p)
            exponent = std::min (exponent * 10 + (*p - '0'), clamp);
        if (negative)
            exponent = -exponent;
    }
    return place + exponent < 0;
}
} // namespace

// The framework's own number reader overflows a signed integer on long exponents
// ("0.5e3000000000"); texts from settings files and hosts are read here instead. from_chars
// reads in the C locale whatever locale the host has set, but it reports values too small for
// a double as out of range just like values too large; the C library reads the former as 0.
float NumberText::parse (const juce::String& text)
{
    const auto utf8 = text.trimStart().toStdString();
    const char* first = utf8.data();
    const char* const last = utf8.data() + utf8.size();

    // One optional sign, then a digit or a decimal point; "+-1" or "-+1" has no leading number.
    const bool negative = first != last && *first == '-';
    if (first != last && (*first == '+' || *first == '-'))
        ++first;
    if (first == last || ! (isDigit (*first) || *first == '.'))
        return 0.0f;

    double value = 0.0;
    const auto result = std::from_chars (first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
    {
        if (isUnderflow (first, result.ptr))
            return negative ? -0.0f : 0.0f;
        return std::numeric_limits<float>::quiet_NaN();
    }
    if (result.ec != std::errc())
        return 0.0f;
    return (float) (negative ? -value : value);
}
