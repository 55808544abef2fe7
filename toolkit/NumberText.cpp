#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

// The framework's own number reader overflows a signed integer on long exponents
// ("0.5e3000000000"); texts from settings files and hosts are read here instead.
float NumberText::parse (const juce::String& text)
{
    const auto utf8 = text.trimStart().toStdString();
    const char* first = utf8.data();
    const char* const last = utf8.data() + utf8.size();
    if (first != last && *first == '+')
        ++first;
    if (first != last && (*first == '-' ? (first + 1 != last && (std::isdigit ((unsigned char) first[1]) || first[1] == '.'))
                                        : (std::isdigit ((unsigned char) *first) || *first == '.')))
    {
        double value = 0.0;
        const auto result = std::from_chars (first, last, value, std::chars_format::general);
        if (result.ec == std::errc::result_out_of_range)
            return std::numeric_limits<float>::quiet_NaN();
        if (result.ec == std::errc())
            return (float) value;
    }
    return 0.0f;
}

