// The framework's readers that meet bytes from outside (a host's saved project, a Standalone
// application's settings file), handed crafted input: each must answer in time and memory in
// proportion to what it is handed, and still read what the framework itself writes. The build
// compiles the framework from its mended copy (cmake/QivJucePatched.cmake); these tests drive
// the mended readers directly, the entry-point and Standalone tests drive them through the
// built plug-ins and applications.

#include "CraftedStates.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>

namespace
{
// Every crafted input here is answered in milliseconds; before the readers were bounded the
// same inputs took tens of seconds, crashed or never ended. The allowance is for a loaded
// machine running a sanitizer.
constexpr double allowedSeconds = 5.0;

double secondsFor (const std::function<void()>& call)
{
    const auto started = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
}

juce::MemoryBlock blockOf (const qivrel::StateBytes& b) { return juce::MemoryBlock (b.data(), b.size()); }

// Bytes in the framework's binary form of values, written by its own writer.
struct VarBytes
{
    juce::MemoryOutputStream out;
    VarBytes& count (int n)
    {
        out.writeCompressedInt (n);
        return *this;
    }
    VarBytes& byte (int b)
    {
        out.writeByte ((char) b);
        return *this;
    }
};
constexpr int varBoolTrue = 2, varArray = 7;

//==============================================================================
TEST (BinaryValueReader, AValueNestedPastTheDepthLimitIsDamagedWholeAndReadNoFurther)
{
    // The crafted private sections of a VST3 state: past the depth limit an element read as
    // nothing, and the arrays above it, each promising an element for every byte that remained,
    // were filled with millions of them.
    for (const int arrays : { 1000, 5000 })
    {
        const auto section = blockOf (qivrel::privateSectionOfPromisingArrays (arrays));
        juce::ValueTree tree;
        const auto seconds = secondsFor ([&] { tree = juce::ValueTree::readFromData (section.getData(), section.getSize()); });
        EXPECT_LT (seconds, allowedSeconds) << arrays << " arrays";
        // Whatever was read, it is not what the bytes hold: written again, it differs.
        juce::MemoryOutputStream written;
        tree.writeToStream (written);
        EXPECT_NE (written.getMemoryBlock(), section) << arrays << " arrays";
        EXPECT_FALSE (tree.getProperty ("Bypass").isArray()) << arrays << " arrays: the damaged value was kept";
    }

    // 300 one-element arrays around a flag: past the limit, the whole value is damaged and the
    // stream is left at its end, not read on from the middle of the value.
    VarBytes deep;
    for (int level = 0; level < 300; ++level)
        deep.count (2).byte (varArray).count (1);
    deep.count (1).byte (varBoolTrue);
    deep.count (1).byte (varBoolTrue); // a second value after the first
    juce::MemoryInputStream in (deep.out.getMemoryBlock(), true);
    EXPECT_TRUE (juce::var::readFromStream (in).isVoid());
    EXPECT_TRUE (in.isExhausted());

    // 200 levels, as the framework writes them, are within the limit and read back exactly.
    juce::var nested (true);
    for (int level = 0; level < 200; ++level)
        nested = juce::Array<juce::var> { nested };
    juce::MemoryOutputStream written;
    nested.writeToStream (written);
    juce::MemoryInputStream nestedIn (written.getMemoryBlock(), true);
    const auto value = juce::var::readFromStream (nestedIn);
    juce::MemoryOutputStream again;
    value.writeToStream (again);
    EXPECT_EQ (again.getMemoryBlock(), written.getMemoryBlock());
}

TEST (BinaryValueReader, AnArrayWhoseStreamEndsBeforeItsElementsIsDamaged)
{
    // Three elements promised, one there: not an array of one flag and two empty values.
    VarBytes shortArray;
    shortArray.count (4).byte (varArray).count (3).count (1).byte (varBoolTrue);
    juce::MemoryInputStream in (shortArray.out.getMemoryBlock(), true);
    EXPECT_FALSE (juce::var::readFromStream (in).isArray());

    // Fewer than no elements: not an empty array.
    VarBytes negative;
    negative.count (3).byte (varArray).count (-1);
    juce::MemoryInputStream negativeIn (negative.out.getMemoryBlock(), true);
    EXPECT_FALSE (juce::var::readFromStream (negativeIn).isArray());

    // The same array whole is read as it was written.
    VarBytes whole;
    whole.count (4).byte (varArray).count (3);
    for (int i = 0; i < 3; ++i)
        whole.count (1).byte (varBoolTrue);
    juce::MemoryInputStream wholeIn (whole.out.getMemoryBlock(), true);
    const auto value = juce::var::readFromStream (wholeIn);
    ASSERT_TRUE (value.isArray());
    EXPECT_EQ (value.size(), 3);
}

TEST (BinaryTreeReader, WhatTheFrameworkWritesReadsBackExactly)
{
    juce::ValueTree tree ("JUCEPrivateData");
    tree.setProperty ("Bypass", true, nullptr);
    juce::ValueTree child ("child");
    child.setProperty ("list", juce::Array<juce::var> { 1, "two", 3.0, juce::Array<juce::var> { false } }, nullptr);
    child.setProperty ("data", juce::var (juce::MemoryBlock ("abc", 3)), nullptr);
    tree.appendChild (child, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    const auto read = juce::ValueTree::readFromData (out.getData(), out.getDataSize());
    EXPECT_TRUE (read.isEquivalentTo (tree));
}

TEST (BinaryTreeReader, ATreeNestedPastTheDepthLimitIsReadNoDeeper)
{
    // Damaged data may nest trees without end, each level a call deeper: 200000 levels are read
    // no deeper than the limit, in time; 200 levels, as the framework writes them, read back exactly.
    juce::MemoryOutputStream deep;
    for (int level = 0; level < 200000; ++level)
    {
        deep.writeString ("a");
        deep.writeCompressedInt (0);
        deep.writeCompressedInt (1);
    }
    deep.writeString ("a");
    deep.writeCompressedInt (0);
    deep.writeCompressedInt (0);
    juce::ValueTree tree;
    const auto seconds = secondsFor ([&] { tree = juce::ValueTree::readFromData (deep.getData(), deep.getDataSize()); });
    EXPECT_LT (seconds, allowedSeconds);
    int depth = 0;
    for (auto t = tree; t.getNumChildren() > 0; t = t.getChild (0))
        ++depth;
    EXPECT_LE (depth, 256);

    juce::ValueTree nested ("a");
    for (int level = 0; level < 200; ++level)
    {
        juce::ValueTree parent ("a");
        parent.appendChild (nested, nullptr);
        nested = parent;
    }
    juce::MemoryOutputStream written;
    nested.writeToStream (written);
    EXPECT_TRUE (juce::ValueTree::readFromData (written.getData(), written.getDataSize()).isEquivalentTo (nested));
}

//==============================================================================
// A document parsed as the Standalone applications parse their settings file: from a file, so
// that the reader knows where the file lies (and could find files named relative to it).
struct ParsedFile
{
    std::unique_ptr<juce::XmlElement> element;
    juce::String error;
    double seconds = 0;
};

ParsedFile parseAsFile (const juce::String& text)
{
    juce::TemporaryFile file (".xml");
    EXPECT_TRUE (file.getFile().replaceWithText (text, false, false, nullptr));
    juce::XmlDocument document (file.getFile());
    ParsedFile result;
    result.seconds = secondsFor ([&] { result.element = document.getDocumentElement(); });
    result.error = document.getLastParseError();
    return result;
}

juce::String propertiesWith (const juce::String& doctype, const juce::String& value)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + doctype + "\n<PROPERTIES>\n  <VALUE name=\"shouldMuteInput\" val=\"" + value
         + "\"/>\n</PROPERTIES>\n";
}

TEST (XmlReader, EntitiesThatReferToThemselvesOrExpandWithoutBoundAreRefused)
{
    // The reader takes the name of an entity inside another's text from a place that depends on
    // the entity's place in the DTD: these are spelt so that it finds the names intended (a of
    // itself; a of b and b of a).
    const auto longText = juce::String::repeatedString ("x", 100000);
    juce::String manyEntities;
    for (int i = 0; i < 5000; ++i)
        manyEntities << "<!ENTITY e" << i << " \"\"> ";
    const std::pair<const char*, juce::String> documents[] = {
        { "an entity of itself", propertiesWith ("<!DOCTYPE PROPERTIES [<!ENTITY a \"&Xa;\">]>", "&a;") },
        { "two entities of each other", propertiesWith ("<!DOCTYPE PROPERTIES [<!ENTITY a \"&Xb;\"> <!ENTITY b \"&XXXXa;\">]>", "&a;") },
        { "an entity of 100000 characters given 10000 times (a gigabyte)",
          propertiesWith ("<!DOCTYPE PROPERTIES [<!ENTITY a \"" + longText + "\">]>", juce::String::repeatedString ("&a;", 10000)) },
        { "the same followed by an unknown entity",
          propertiesWith ("<!DOCTYPE PROPERTIES [<!ENTITY a \"" + longText + "\">]>", juce::String::repeatedString ("&a;", 10000) + "&u;") },
        { "the same followed by a malformed character reference",
          propertiesWith ("<!DOCTYPE PROPERTIES [<!ENTITY a \"" + longText + "\">]>", juce::String::repeatedString ("&a;", 10000) + "&#;") },
        { "an entity whose text is rebuilt without end", propertiesWith ("<!DOCTYPE PROPERTIES [<!ENTITY a \"&Xb;&;&;&;\">]>", "&a;") },
        { "5000 references, each looked for among 5000 entities",
          propertiesWith ("<!DOCTYPE PROPERTIES [" + manyEntities + "<!ENTITY a \"\">]>", juce::String::repeatedString ("&a;", 5000)) },
    };
    for (const auto& [name, text] : documents)
    {
        const auto parsed = parseAsFile (text);
        EXPECT_EQ (parsed.element, nullptr) << name << " (" << parsed.error << "): read as " << (parsed.element != nullptr ? parsed.element->toString() : "");
        EXPECT_NE (parsed.error, "") << name;
        EXPECT_LT (parsed.seconds, allowedSeconds) << name;
    }

    // An entity of the document's own DTD that expands within bounds is still expanded.
    const auto sound = parseAsFile (propertiesWith ("<!DOCTYPE PROPERTIES [<!ENTITY yes \"1\">]>", "&yes;"));
    ASSERT_NE (sound.element, nullptr) << sound.error;
    EXPECT_EQ (sound.element->getChildByName ("VALUE")->getStringAttribute ("val"), "1");
}

TEST (XmlReader, NoExternalDtdOrEntityFileIsRead)
{
    // A file of entities beside the document: its entity would expand to "read" if it were read.
    const auto folder = juce::File::createTempFile ("xml-dtd");
    ASSERT_TRUE (folder.createDirectory());
    const auto dtd = folder.getChildFile ("entities.dtd");
    ASSERT_TRUE (dtd.replaceWithText ("<!ENTITY u \"read\">"));
    const std::pair<const char*, juce::String> documents[] = {
        { "a device that never ends", propertiesWith ("<!DOCTYPE PROPERTIES SYSTEM \"/dev/zero\">", "&u;") },
        { "a file of entities", propertiesWith ("<!DOCTYPE PROPERTIES SYSTEM \"" + dtd.getFullPathName() + "\">", "&u;") },
        { "a parameter entity naming a device", propertiesWith ("<!DOCTYPE PROPERTIES [<!ENTITY % p SYSTEM \"/dev/zero\"> %p;]>", "&u;") },
    };
    for (const auto& [name, text] : documents)
    {
        const auto parsed = parseAsFile (text);
        EXPECT_LT (parsed.seconds, allowedSeconds) << name;
        if (parsed.element != nullptr)
            EXPECT_NE (parsed.element->getChildByName ("VALUE")->getStringAttribute ("val"), "read") << name;
    }
    folder.deleteRecursively();
}

TEST (XmlReader, ElementsNestedPastTheLimitAreRefusedAndWithinItRead)
{
    const auto nested = [] (int depth)
    {
        return "<PROPERTIES><VALUE name=\"audioSetup\">" + juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth)
             + "</VALUE></PROPERTIES>";
    };
    const auto deep = parseAsFile (nested (50000));
    EXPECT_EQ (deep.element, nullptr);
    EXPECT_LT (deep.seconds, allowedSeconds);

    const auto fine = parseAsFile (nested (200));
    ASSERT_NE (fine.element, nullptr) << fine.error;
    int depth = 0;
    for (auto* e = fine.element->getChildByName ("VALUE")->getFirstChildElement(); e != nullptr; e = e->getFirstChildElement())
        ++depth;
    EXPECT_EQ (depth, 200);
}

TEST (XmlReader, TextsThatOnceHungOrReadPastTheEndAreAnswered)
{
    // A processing instruction inside a value's text once made the reader loop for ever; it is
    // passed over.
    const auto instruction = parseAsFile ("<PROPERTIES><VALUE name=\"x\">a<?p?>b</VALUE></PROPERTIES>");
    ASSERT_NE (instruction.element, nullptr) << instruction.error;
    EXPECT_EQ (instruction.element->getChildByName ("VALUE")->getAllSubText(), "ab");

    // A character reference that runs into the true end of the text (no byte of any kind after
    // it, as at the end of a file) once made the reader step past the text's end.
    for (const auto* end : { "&#x", "&#x4", "&#", "&#12" })
    {
        const juce::String text = juce::String ("<PROPERTIES><VALUE name=\"x\" val=\"") + end;
        EXPECT_EQ (juce::XmlDocument::parse (text), nullptr) << end;
        const auto parsed = parseAsFile (text);
        EXPECT_EQ (parsed.element, nullptr) << end;
    }
}

TEST (NumberReader, ExponentsOfAnyLengthGiveInfinityOrZero)
{
    // The digits of an exponent this long once overflowed the reader's integer.
    const std::pair<const char*, double> numbers[] = {
        { "1e9999999999", std::numeric_limits<double>::infinity() },
        { "1e99999999999999999999", std::numeric_limits<double>::infinity() },
        { "1e-9999999999", 0.0 },
        { "48000e0000000000000000000001", 480000.0 },
        { "2.5e3", 2500.0 },
    };
    for (const auto& [text, expected] : numbers)
    {
        const juce::String number (text);
        auto p = number.getCharPointer();
        EXPECT_EQ (juce::CharacterFunctions::readDoubleValue (p), expected) << text;
        EXPECT_EQ (juce::XmlDocument::parse (juce::String ("<D rate=\"") + text + "\"/>")->getDoubleAttribute ("rate"), expected) << text;
    }
}

//==============================================================================
// A Standalone application's settings file, read as the application reads it.
std::unique_ptr<juce::PropertiesFile> readSettings (const juce::File& file, double& seconds)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    std::unique_ptr<juce::PropertiesFile> settings;
    seconds = secondsFor ([&] { settings = std::make_unique<juce::PropertiesFile> (file, options); });
    return settings;
}

TEST (SettingsFileReader, ACompressedFileThatInflatesFarPastItsSizeIsNotRead)
{
    // The framework's compressed form: its mark, then the deflated binary form (a count, then
    // names and values with closing zeros). Here one value inflates to 64 MB from a few kilobytes.
    const auto write = [] (const juce::File& file, size_t valueSize)
    {
        juce::FileOutputStream out (file);
        out.setPosition (0);
        out.truncate();
        out.writeInt ((int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'));
        juce::GZIPCompressorOutputStream zipped (out, 9);
        zipped.writeInt (2);
        zipped.writeString ("shouldMuteInput");
        zipped.writeString ("0");
        zipped.writeString ("x");
        const juce::MemoryBlock chunk (1 << 20, false);
        juce::MemoryBlock letters (1 << 20);
        letters.fillWith ('a');
        for (size_t written = 0; written < valueSize; written += letters.getSize())
            zipped.write (letters.getData(), std::min (letters.getSize(), valueSize - written));
        zipped.writeByte (0);
    };
    juce::TemporaryFile huge, small;
    write (huge.getFile(), 64u << 20);
    write (small.getFile(), 1000);
    ASSERT_LT (huge.getFile().getSize(), 1 << 20);

    double seconds = 0;
    const auto hugeSettings = readSettings (huge.getFile(), seconds);
    EXPECT_LT (seconds, allowedSeconds);
    EXPECT_EQ (hugeSettings->getAllProperties().size(), 0);

    // The same form within bounds is read whole.
    const auto smallSettings = readSettings (small.getFile(), seconds);
    EXPECT_EQ (smallSettings->getValue ("shouldMuteInput"), "0");
    EXPECT_EQ (smallSettings->getValue ("x").length(), 1000);
}

TEST (SettingsFileReader, AFileOfManyNamesIsReadAndSavedInProportionToItsSize)
{
    // 100000 distinct names, about a megabyte, in the XML form and in the binary form; each name
    // was looked up among all the others read before it.
    juce::TemporaryFile xmlFile, binaryFile;
    {
        juce::FileOutputStream xml (xmlFile.getFile()), binary (binaryFile.getFile());
        xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
        binary.writeInt ((int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P'));
        binary.writeInt (100001);
        // The last name is given twice: as before, the later value counts.
        for (int i = 0; i <= 100000; ++i)
        {
            const auto name = "n" + juce::String (i < 100000 ? i : 7), value = i < 100000 ? juce::String (i) : "later";
            xml << "  <VALUE name=\"" << name << "\" val=\"" << value << "\"/>\n";
            binary.writeString (name);
            binary.writeString (value);
        }
        xml << "</PROPERTIES>\n";
    }
    for (const auto& file : { xmlFile.getFile(), binaryFile.getFile() })
    {
        double seconds = 0;
        const auto settings = readSettings (file, seconds);
        EXPECT_LT (seconds, allowedSeconds) << file.getFileName();
        EXPECT_EQ (settings->getAllProperties().size(), 100000) << file.getFileName();
        EXPECT_EQ (settings->getValue ("n99999"), "99999") << file.getFileName();
        EXPECT_EQ (settings->getValue ("n7"), "later") << file.getFileName();

        // Saved again (as the application does when it quits), as XML, in proportion too.
        settings->setValue ("n0", "changed");
        EXPECT_LT (secondsFor ([&] { EXPECT_TRUE (settings->saveIfNeeded()); }), allowedSeconds) << file.getFileName();
        const auto reread = readSettings (file, seconds);
        EXPECT_EQ (reread->getAllProperties().size(), 100000) << file.getFileName();
        EXPECT_EQ (reread->getValue ("n0"), "changed") << file.getFileName();
        EXPECT_EQ (reread->getValue ("n99999"), "99999") << file.getFileName();
    }
}

//==============================================================================
TEST (ChannelMaskReader, ALongMaskIsReadInProportionToItsLength)
{
    // The audio settings store each enabled channel as a binary digit: 400000 of them once took
    // seconds, each digit shifting the whole number read so far; two million took about a minute.
    const auto mask = juce::String::repeatedString ("10", 1000000);
    juce::BigInteger channels;
    EXPECT_LT (secondsFor ([&] { channels.parseString (mask, 2); }), allowedSeconds);
    EXPECT_EQ (channels.getHighestBit(), 1999999);
    EXPECT_EQ (channels.countNumberOfSetBits(), 1000000);
    for (int bit = 0; bit < 2000000; ++bit)
        ASSERT_EQ (channels[bit], bit % 2 == 1) << "bit " << bit;
}

TEST (ChannelMaskReader, NumbersReadAsTheyWereBefore)
{
    // What reading digit by digit gave, by shifting and adding: the reference for every base and
    // for the texts a hand or damage may write (signs, blanks, other characters among the digits).
    const auto reference = [] (const juce::String& text, int base)
    {
        juce::BigInteger n;
        auto t = text.getCharPointer().findEndOfWhitespace();
        n.setNegative (*t == '-');
        const int bits = base == 2 ? 1 : (base == 8 ? 3 : 4);
        for (;;)
        {
            const auto c = t.getAndAdvance();
            const auto digit = juce::CharacterFunctions::getHexDigitValue (c);
            if ((juce::uint32) digit < (juce::uint32) base)
            {
                n <<= bits;
                n += digit;
            }
            else if (c == 0)
                break;
        }
        return n;
    };
    std::vector<juce::String> texts { "", "0", "1", "11", "101", "-101", "-", "-0", "  1011", "1x0", "ff", "FfeE", "777", "0000101",
                                      "12345670", "deadbeef0123456789" };
    std::mt19937 random (27);
    const juce::String characters ("0123456789abcdefABCDEF- x");
    for (int i = 0; i < 200; ++i)
    {
        juce::String t;
        for (int n = std::uniform_int_distribution<int> (0, 80) (random); --n >= 0;)
            t << characters[std::uniform_int_distribution<int> (0, characters.length() - 1) (random)];
        texts.push_back (t);
    }
    for (const auto& text : texts)
        for (const int base : { 2, 8, 16 })
        {
            juce::BigInteger read;
            read.parseString (text, base);
            const auto expected = reference (text, base);
            EXPECT_EQ (read, expected) << "'" << text << "' in base " << base;
            EXPECT_EQ (read.isNegative(), expected.isNegative()) << "'" << text << "' in base " << base;
        }
}
} // namespace
