#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

// Whether a host's state chunk may be handed to AudioProcessor::getXmlFromBinary at all.
//
// The chunk comes from a saved project, which may be damaged, and the framework's XML reader
// has three faults that such bytes reach:
//  - text that is not valid UTF-8 makes it read past the end of its buffer (a lead byte
//    without its continuation bytes swallows the terminator);
//  - a processing instruction inside an element followed by text ("<a><?x?>b</a>") makes it
//    loop forever, hanging the host while it loads the project;
//  - its number reader overflows a signed int (undefined behaviour) on an exponent of ten or
//    more significant digits ("0.5e3000000000"), which getDoubleAttribute would meet.
// Our chunks are one XML declaration and one element with attributes, so refusing anything
// else loses nothing: a refused chunk is treated like any foreign chunk and changes nothing.
// The checks cover exactly the bytes getXmlFromBinary reads.
inline bool isSafeStateChunk (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return true; // getXmlFromBinary reads nothing of these

    const auto* bytes = static_cast<const char*> (data);
    const int textLength = juce::jmin (sizeInBytes - 8, (int) juce::ByteOrder::littleEndianInt (bytes + 4));
    if (textLength <= 0)
        return true;

    if (! juce::CharPointer_UTF8::isValidString (bytes + 8, textLength))
        return false;

    // The reader stops at the first zero byte.
    std::string_view text (bytes + 8, (size_t) textLength);
    text = text.substr (0, text.find ('\0'));

    const auto afterDeclaration = text.rfind ("<?", 0) == 0 ? text.find ("?>") : 0;
    if (afterDeclaration != std::string_view::npos && text.find ("<?", afterDeclaration) != std::string_view::npos)
        return false;

    // Written numbers have exponents of at most three digits.
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    for (size_t i = 1; i < text.size(); ++i)
    {
        if ((text[i] != 'e' && text[i] != 'E') || ! (isDigit (text[i - 1]) || text[i - 1] == '.'))
            continue;
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        while (j < text.size() && text[j] == '0')
            ++j;
        size_t digits = 0;
        while (j < text.size() && isDigit (text[j]))
            ++j, ++digits;
        if (digits >= 10)
            return false;
    }
    return true;
}
