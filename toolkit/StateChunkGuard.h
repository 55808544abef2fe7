#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

// Whether a host's state chunk may be handed to AudioProcessor::getXmlFromBinary at all.
//
// The chunk comes from a saved project, which may be damaged, and the framework's XML reader
// has two faults that such bytes reach:
//  - text that is not valid UTF-8 makes it read past the end of its buffer (a lead byte
//    without its continuation bytes swallows the terminator);
//  - a processing instruction inside an element followed by text ("<a><?x?>b</a>") makes it
//    loop forever, hanging the host while it loads the project.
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
    return afterDeclaration == std::string_view::npos || text.find ("<?", afterDeclaration) == std::string_view::npos;
}
