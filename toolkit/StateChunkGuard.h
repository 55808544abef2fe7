#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

// Whether a host's state chunk has the one form the meters write, and so may be handed to
// AudioProcessor::getXmlFromBinary at all.
//
// The chunk comes from a saved project, which may be damaged, and the framework's XML reader
// does not survive every damaged text: a character reference or an unfinished UTF-8 sequence
// running into the end of the text makes it read past its buffer, a processing instruction
// among an element's children makes it loop forever, and its number reader overflows a signed
// int on an exponent of ten or more digits. Rather than refuse such faults one by one, only
// what copyXmlToBinary makes of our element passes:
//
//   block   "VC2!", a 32-bit little-endian length, the text of that length within the chunk
//           (which holds no zero byte); what follows the text (the writer's closing zero) is
//           not read.
//   text    blanks, an optional declaration "<?xml ...?>" of plain ASCII, blanks, one empty
//           element <tag name="number" ... /> (the tag compared ignoring case, as the restore
//           does; the attributes in any order, any of them missing), blanks.
//   number  in double quotes, what the framework writes for a double now ("0.5", "1.0",
//           "0.30000001192092896", "1e-06", "-0.0") and wrote in older versions (C's %g, on
//           some systems with three exponent digits: "0.300000012", "1.40129846e-045"): an
//           optional sign, digits with an optional fraction, an optional exponent of at most
//           three digits. At most 40 digits before the exponent, so that no count in the
//           reader can grow large.
//
// Everything else (children, text, comments, references, CDATA, a DOCTYPE, values in single
// quotes, bytes beyond ASCII) is refused: a refused chunk changes nothing, like any foreign
// chunk, and no chunk the meters wrote is lost.
namespace qiv
{
namespace stateChunkDetail
{
class TextCursor
{
public:
    explicit TextCursor (std::string_view t) : text (t) {}

    bool atEnd() const { return pos >= text.size(); }
    char peek() const { return atEnd() ? '\0' : text[pos]; }

    bool skip (std::string_view s)
    {
        if (text.substr (pos, s.size()) != s)
            return false;
        pos += s.size();
        return true;
    }

    // Skips one character if it is one of these; true when it did.
    bool skipOneOf (std::string_view chars)
    {
        if (atEnd() || chars.find (text[pos]) == std::string_view::npos)
            return false;
        ++pos;
        return true;
    }

    // Skips blanks; true when there was at least one.
    bool skipBlanks()
    {
        const auto start = pos;
        while (! atEnd() && isBlank (text[pos]))
            ++pos;
        return pos > start;
    }

    template <typename Predicate>
    std::string_view takeWhile (Predicate&& p)
    {
        const auto start = pos;
        while (! atEnd() && p (text[pos]))
            ++pos;
        return text.substr (start, pos - start);
    }

    static bool isBlank (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isDigit (char c) { return c >= '0' && c <= '9'; }
    static bool isLetter (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isNameChar (char c) { return isLetter (c) || isDigit (c) || c == '_' || c == '-' || c == ':' || c == '.'; }

private:
    std::string_view text;
    size_t pos = 0;
};

inline bool sameIgnoringCase (std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (lower (a[i]) != lower (b[i]))
            return false;
    return true;
}

// "<?xml", then (after a blank) printable ASCII without markup, then "?>".
inline bool skipDeclaration (TextCursor& in)
{
    if (! in.skip ("<?xml"))
        return true; // there is none
    if (in.skip ("?>"))
        return true;
    if (! in.skipBlanks())
        return false;
    in.takeWhile ([] (char c) { return c >= ' ' && c <= '~' && c != '<' && c != '>' && c != '&' && c != '?'; });
    return in.skip ("?>");
}

inline bool skipNumber (TextCursor& in)
{
    in.skipOneOf ("+-");

    size_t digits = in.takeWhile (TextCursor::isDigit).size();
    if (in.skip ("."))
        digits += in.takeWhile (TextCursor::isDigit).size();
    if (digits == 0 || digits > 40)
        return false;

    if (in.skipOneOf ("eE"))
    {
        in.skipOneOf ("+-");
        const auto exponentDigits = in.takeWhile (TextCursor::isDigit).size();
        if (exponentDigits == 0 || exponentDigits > 3)
            return false;
    }
    return true;
}

inline bool isElementText (std::string_view text, std::string_view tag)
{
    TextCursor in (text);
    in.skipBlanks();
    if (! skipDeclaration (in))
        return false;
    in.skipBlanks();

    if (! in.skip ("<") || ! sameIgnoringCase (in.takeWhile (TextCursor::isNameChar), tag))
        return false;

    for (;;)
    {
        const bool blank = in.skipBlanks();
        if (in.skip ("/>"))
            break;

        // name="number", set apart from what precedes it
        if (! blank || ! (TextCursor::isLetter (in.peek()) || in.peek() == '_'))
            return false;
        in.takeWhile (TextCursor::isNameChar);
        in.skipBlanks();
        if (! in.skip ("="))
            return false;
        in.skipBlanks();
        if (! in.skip ("\"") || ! skipNumber (in) || ! in.skip ("\""))
            return false;
    }

    in.skipBlanks();
    return in.atEnd();
}
} // namespace stateChunkDetail

// tag: the product's state element.
inline bool isMeterStateChunk (const void* data, int sizeInBytes, std::string_view tag)
{
    if (data == nullptr || sizeInBytes <= 8)
        return false;

    const auto* bytes = static_cast<const char*> (data);
    if (std::string_view (bytes, 4) != "VC2!")
        return false;

    // A length reaching past the chunk's end means the chunk was cut short.
    const auto declaredLength = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declaredLength == 0 || declaredLength > (juce::uint32) (sizeInBytes - 8))
        return false;

    return stateChunkDetail::isElementText (std::string_view (bytes + 8, declaredLength), tag);
}
} // namespace qiv
