// Reads, writes and damages the meters' state blocks where a Standalone application and Ardour
// keep them, for the host tests (standalone_settings.sh, ardour_session.sh):
//
//   qiv_saved_state block <product> default|changed
//       prints the product's state block in the framework's text form ("<size>.<text>"), as the
//       Standalone stores it: with every parameter at its default, or at the top of its range
//   qiv_saved_state settings <product> <settings file> default|changed
//       checks that a Standalone's settings file parses and that its filterState is that block
//   qiv_saved_state session <session file> default|changed|default-first default|changed
//       checks that every VST3 (first choice) and LV2 (second choice) instance of an Ardour
//       session holds that block of its product (default-first: the first VST3 instance the
//       default block, the others the changed one)
//   qiv_saved_state damage-vst3 <session file>
//       flips one bit of the framework's private-data size in every VST3 instance's stored chunk
//   qiv_saved_state damage-lv2 <session file>
//       makes the size before the dot of every LV2 instance's stored state string -1
//   qiv_saved_state craft-vst3 <session file> first|every
//       gives the first (or every) VST3 instance's stored chunk a crafted private section: arrays
//       nested to the framework reader's depth limit, 5000 of them each promising an element for
//       every byte after it (about 36 KB)
//   qiv_saved_state compressed-settings <file> <bytes>
//       writes a settings file of the framework's compressed form holding one value of that many
//       letters (a gigabyte inflates from about a megabyte)
//
// Prints a line per block it looks at; exit status 0 when all is as expected, 1 when not, 2 on
// wrong arguments. The product is named as the application and the session name it ("Qiv
// Brolt"); its processor comes from the reliability checks' table of products.

#include "CraftedStates.h"
#include "Products.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace
{
const char* const privateDataTail = "JUCEPrivateData";
constexpr size_t privateDataTailLength = 15;

// Bits of the 64-bit private-data size to flip, one per VST3 instance in session order: a size
// just past any chunk the meters write, past 2 GB, far beyond, and negative.
constexpr int flippedBits[] = { 8, 31, 40, 63 };

void say (const juce::String& line) { std::printf ("%s\n", line.toRawUTF8()); }

const qivrel::Product* findProduct (const juce::String& name)
{
    for (auto& product : qivrel::products())
        if (product.name == name)
            return &product;
    return nullptr;
}

// The block the product's processor writes with every parameter at its default or, for
// "changed", at the top of its range (the normalised value 1, what the host tests set too).
bool expectedBlock (const juce::String& productName, const juce::String& choice, juce::MemoryBlock& block)
{
    const auto* product = findProduct (productName);
    if (product == nullptr || (choice != "default" && choice != "changed"))
    {
        say ("no product '" + productName + "' or no choice '" + choice + "'");
        return false;
    }
    auto processor = product->create();
    if (choice == "changed")
        for (auto* parameter : processor->getParameters())
            parameter->setValue (1.0f);
    processor->getStateInformation (block);
    return true;
}

// A block for a message: its printable characters, the others as dots.
juce::String printable (const void* data, size_t size)
{
    juce::String text;
    for (size_t i = 0; i < size; ++i)
    {
        const auto c = static_cast<const char*> (data)[i];
        text << juce::String::charToString (c >= 32 && c < 127 ? (juce::juce_wchar) c : '.');
    }
    return text;
}

// One VST3 or LV2 instance in an Ardour session: its track, its processor element and format.
struct Instance
{
    juce::String track;
    juce::XmlElement* processor;
    bool isVst3;
};

std::vector<Instance> instancesIn (juce::XmlElement& session)
{
    std::vector<Instance> found;
    if (auto* routes = session.getChildByName ("Routes"))
        for (auto* route : routes->getChildWithTagNameIterator ("Route"))
            for (auto* processor : route->getChildWithTagNameIterator ("Processor"))
            {
                const auto type = processor->getStringAttribute ("type");
                if (type == "vst3" || type == "lv2")
                    found.push_back ({ route->getStringAttribute ("name"), processor, type == "vst3" });
            }
    return found;
}

juce::String describe (const Instance& instance)
{
    return instance.track + " (" + instance.processor->getStringAttribute ("name") + ", "
           + (instance.isVst3 ? "VST3" : "LV2") + ")";
}

// Ardour keeps a VST3 instance's state as base64 of its own container: "VST3", a 32-bit version,
// the 32-character class ID, the 64-bit offset of a list of entries ("List", a 32-bit count,
// then per entry a four-character ID, a 64-bit offset and a 64-bit size), all little-endian.
// The "Comp" entry is the component's chunk, which the framework's wrapper writes.
juce::XmlElement* vst3ChunkElement (const Instance& instance)
{
    if (auto* vst3 = instance.processor->getChildByName ("vst3"))
        return vst3->getChildByName ("chunk");
    return nullptr;
}

bool decodeVst3Container (const juce::String& base64, juce::MemoryBlock& container, size_t& componentStart, size_t& componentSize)
{
    juce::MemoryOutputStream decoded (container, false);
    if (! juce::Base64::convertFromBase64 (decoded, base64.trim()))
        return false;
    decoded.flush();

    const auto* bytes = static_cast<const char*> (container.getData());
    const auto size = container.getSize();
    const auto readInt64 = [&] (size_t at) { return (juce::uint64) juce::ByteOrder::littleEndianInt64 (bytes + at); };

    if (size < 48 || juce::String (bytes, 4) != "VST3")
        return false;
    const auto list = readInt64 (40);
    if (list > size || size - list < 8 || juce::String (bytes + list, 4) != "List")
        return false;
    const auto count = juce::ByteOrder::littleEndianInt (bytes + list + 4);
    for (juce::uint32 i = 0; i < count; ++i)
    {
        const auto entry = (size_t) list + 8 + 20 * (size_t) i;
        if (entry + 20 > size)
            return false;
        if (juce::String (bytes + entry, 4) == "Comp")
        {
            const auto offset = readInt64 (entry + 4), length = readInt64 (entry + 12);
            if (offset > size || length > size - offset)
                return false;
            componentStart = (size_t) offset;
            componentSize = (size_t) length;
            return true;
        }
    }
    return false;
}

// The LV2 state file Ardour wrote for an instance, and the line holding the wrapper's state string.
juce::File lv2StateFile (const Instance& instance, const juce::File& sessionFile)
{
    const auto* lv2 = instance.processor->getChildByName ("lv2");
    if (lv2 == nullptr)
        return {};
    return sessionFile.getSiblingFile ("plugins")
        .getChildFile (instance.processor->getStringAttribute ("id"))
        .getChildFile (lv2->getStringAttribute ("state-dir"))
        .getChildFile ("state.ttl");
}

const char* const stateStringKey = ":StateString> \"";

// Where the quoted state string starts in the state file's text (after the quote), or -1.
int stateStringStart (const juce::String& text)
{
    const auto key = text.indexOf (stateStringKey);
    if (key < 0 || text.indexOf (key + 1, stateStringKey) >= 0)
        return -1;
    return key + (int) juce::String (stateStringKey).length();
}

std::unique_ptr<juce::XmlElement> readSession (const juce::File& sessionFile)
{
    auto session = juce::parseXML (sessionFile);
    if (session == nullptr || ! session->hasTagName ("Session"))
        say ("FAIL: " + sessionFile.getFullPathName() + " is not a readable session");
    return session;
}

int printBlock (const juce::String& product, const juce::String& choice)
{
    juce::MemoryBlock block;
    if (! expectedBlock (product, choice, block))
        return 2;
    say (block.toBase64Encoding());
    return 0;
}

int checkSettings (const juce::String& productName, const juce::File& file, const juce::String& choice)
{
    juce::MemoryBlock expected;
    if (! expectedBlock (productName, choice, expected))
        return 2;

    const auto settings = juce::parseXML (file);
    if (settings == nullptr || ! settings->hasTagName ("PROPERTIES"))
    {
        say ("FAIL: " + file.getFullPathName() + " is not a settings file that parses");
        return 1;
    }
    for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
    {
        if (value->getStringAttribute ("name") != "filterState")
            continue;
        juce::MemoryBlock stored;
        if (stored.fromBase64Encoding (value->getStringAttribute ("val")) && stored == expected)
        {
            say ("ok: filterState is the " + choice + " block");
            return 0;
        }
        say ("FAIL: filterState is not the " + choice + " block: it holds '" + printable (stored.getData(), stored.getSize())
             + "', not '" + printable (expected.getData(), expected.getSize()) + "'");
        return 1;
    }
    say ("FAIL: no filterState in the settings file");
    return 1;
}

int checkSession (const juce::File& sessionFile, const juce::String& vst3Choice, const juce::String& lv2Choice)
{
    auto session = readSession (sessionFile);
    if (session == nullptr)
        return 1;

    int failures = 0, vst3Instances = 0;
    const auto instances = instancesIn (*session);
    for (const auto& instance : instances)
    {
        auto choice = instance.isVst3 ? vst3Choice : lv2Choice;
        if (instance.isVst3 && choice == "default-first")
            choice = vst3Instances == 0 ? "default" : "changed";
        vst3Instances += instance.isVst3 ? 1 : 0;
        juce::MemoryBlock expected;
        if (! expectedBlock (instance.processor->getStringAttribute ("name"), choice, expected))
            return 2;

        // The meters' block, then (VST3 only) the wrapper's private section after it.
        juce::MemoryBlock stored;
        bool sound = false;
        if (instance.isVst3)
        {
            size_t start = 0, size = 0;
            const auto* chunk = vst3ChunkElement (instance);
            juce::MemoryBlock container;
            if (chunk != nullptr && decodeVst3Container (chunk->getAllSubText(), container, start, size))
            {
                stored.append (static_cast<const char*> (container.getData()) + start, size);
                sound = size >= expected.getSize() + privateDataTailLength
                        && std::memcmp (stored.getData(), expected.getData(), expected.getSize()) == 0
                        && std::memcmp (static_cast<const char*> (stored.getData()) + size - privateDataTailLength,
                                        privateDataTail, privateDataTailLength) == 0;
            }
        }
        else
        {
            const auto text = lv2StateFile (instance, sessionFile).loadFileAsString();
            const auto start = stateStringStart (text);
            sound = start >= 0 && stored.fromBase64Encoding (text.substring (start).upToFirstOccurrenceOf ("\"", false, false))
                    && stored == expected;
        }

        if (sound)
            say ("ok: " + describe (instance) + " holds the " + choice + " block");
        else
        {
            say ("FAIL: " + describe (instance) + " does not hold the " + choice + " block: it holds '"
                 + printable (stored.getData(), stored.getSize()) + "'");
            ++failures;
        }
    }
    if (instances.empty())
    {
        say ("FAIL: no VST3 or LV2 instance in " + sessionFile.getFullPathName());
        return 1;
    }
    return failures == 0 ? 0 : 1;
}

// A VST3 instance's stored container and where its component chunk lies in it, when that chunk
// ends in the framework's private data; says why not and returns false otherwise.
bool privateDataChunkOf (const Instance& instance, juce::MemoryBlock& container, size_t& start, size_t& size)
{
    const auto* chunk = vst3ChunkElement (instance);
    if (chunk != nullptr && decodeVst3Container (chunk->getAllSubText(), container, start, size)
        && size >= privateDataTailLength + 16
        && std::memcmp (static_cast<const char*> (container.getData()) + start + size - privateDataTailLength,
                        privateDataTail, privateDataTailLength) == 0)
        return true;
    say ("FAIL: " + describe (instance) + ": no chunk ending in the framework's private data");
    return false;
}

// The session's text with the instance's stored chunk replaced by this container; false (and
// why) when that chunk's text is not found exactly once.
bool replaceChunkText (juce::String& text, const Instance& instance, const juce::MemoryBlock& container)
{
    const auto oldText = vst3ChunkElement (instance)->getAllSubText().trim();
    if (text.indexOf (oldText) < 0 || text.indexOf (text.indexOf (oldText) + 1, oldText) >= 0)
    {
        say ("FAIL: " + describe (instance) + ": its chunk is not found once in the file");
        return false;
    }
    text = text.replace (oldText, juce::Base64::toBase64 (container.getData(), container.getSize()));
    return true;
}

int damageVst3 (const juce::File& sessionFile)
{
    auto session = readSession (sessionFile);
    if (session == nullptr)
        return 1;

    // The file is changed as text, chunk by chunk, so that everything else stays as Ardour wrote it.
    auto text = sessionFile.loadFileAsString();
    int damaged = 0;
    for (const auto& instance : instancesIn (*session))
    {
        if (! instance.isVst3)
            continue;
        juce::MemoryBlock container;
        size_t start = 0, size = 0;
        if (! privateDataChunkOf (instance, container, start, size))
            return 1;

        auto* sizeField = static_cast<char*> (container.getData()) + start + size - privateDataTailLength - 8;
        const auto bit = flippedBits[damaged % (int) std::size (flippedBits)];
        const auto before = juce::ByteOrder::littleEndianInt64 (sizeField);
        sizeField[bit / 8] = (char) (sizeField[bit / 8] ^ (1 << (bit % 8)));
        if (! replaceChunkText (text, instance, container))
            return 1;
        say (describe (instance) + ": bit " + juce::String (bit) + " of the private-data size flipped ("
             + juce::String (before) + " becomes " + juce::String (juce::ByteOrder::littleEndianInt64 (sizeField)) + ")");
        ++damaged;
    }
    if (damaged == 0 || ! sessionFile.replaceWithText (text, false, false, nullptr))
    {
        say ("FAIL: no VST3 chunk damaged in " + sessionFile.getFullPathName());
        return 1;
    }
    return 0;
}

int damageLv2 (const juce::File& sessionFile)
{
    auto session = readSession (sessionFile);
    if (session == nullptr)
        return 1;

    int damaged = 0;
    for (const auto& instance : instancesIn (*session))
    {
        if (instance.isVst3)
            continue;
        const auto file = lv2StateFile (instance, sessionFile);
        const auto text = file.loadFileAsString();
        const auto start = stateStringStart (text);
        const auto dot = start < 0 ? -1 : text.indexOfChar (start, '.');
        if (dot <= start || ! text.substring (start, dot).containsOnly ("0123456789")
            || ! file.replaceWithText (text.replaceSection (start, dot - start, "-1"), false, false, nullptr))
        {
            say ("FAIL: " + describe (instance) + ": no state string \"<size>.<text>\" in " + file.getFullPathName());
            return 1;
        }
        say (describe (instance) + ": the state string's size " + text.substring (start, dot) + " becomes -1");
        ++damaged;
    }
    if (damaged == 0)
    {
        say ("FAIL: no LV2 state damaged in " + sessionFile.getFullPathName());
        return 1;
    }
    return 0;
}

// The container with its component chunk replaced: the entries' data copied in their order,
// the component's new chunk in its place, and the list written again after them.
juce::MemoryBlock withComponentChunk (const juce::MemoryBlock& container, const qivrel::StateBytes& chunk)
{
    const auto* bytes = static_cast<const char*> (container.getData());
    const auto list = (size_t) juce::ByteOrder::littleEndianInt64 (bytes + 40);
    const auto count = juce::ByteOrder::littleEndianInt (bytes + list + 4);
    juce::MemoryOutputStream out;
    out.write (bytes, 40); // "VST3", the version and the class ID
    out.writeInt64 (0);    // the list's offset, written below
    std::vector<std::pair<juce::int64, juce::int64>> placed;
    for (juce::uint32 i = 0; i < count; ++i)
    {
        const auto* entry = bytes + list + 8 + 20 * (size_t) i;
        const auto at = out.getPosition();
        if (juce::String (entry, 4) == "Comp")
            out.write (chunk.data(), chunk.size());
        else
            out.write (bytes + juce::ByteOrder::littleEndianInt64 (entry + 4), (size_t) juce::ByteOrder::littleEndianInt64 (entry + 12));
        placed.push_back ({ at, out.getPosition() - at });
    }
    const auto newList = out.getPosition();
    out.write ("List", 4);
    out.writeInt ((int) count);
    for (juce::uint32 i = 0; i < count; ++i)
    {
        out.write (bytes + list + 8 + 20 * (size_t) i, 4);
        out.writeInt64 (placed[i].first);
        out.writeInt64 (placed[i].second);
    }
    out.setPosition (40);
    out.writeInt64 (newList);
    return out.getMemoryBlock();
}

int craftVst3 (const juce::File& sessionFile, const juce::String& which)
{
    auto session = readSession (sessionFile);
    if (session == nullptr || (which != "first" && which != "every"))
        return 1;

    const auto section = qivrel::privateSectionOfPromisingArrays (5000);
    auto text = sessionFile.loadFileAsString();
    int crafted = 0;
    for (const auto& instance : instancesIn (*session))
    {
        if (! instance.isVst3 || (which == "first" && crafted > 0))
            continue;
        juce::MemoryBlock container;
        size_t start = 0, size = 0;
        if (! privateDataChunkOf (instance, container, start, size))
            return 1;
        // The meter block is what stands before the zero that precedes the private section.
        const auto* component = static_cast<const std::uint8_t*> (container.getData()) + start;
        const auto privateSize = (size_t) juce::ByteOrder::littleEndianInt64 (component + size - privateDataTailLength - 8);
        if (privateSize > size - privateDataTailLength - 16)
        {
            say ("FAIL: " + describe (instance) + ": its private section does not fit its chunk");
            return 1;
        }
        const qivrel::StateBytes meterBlock (component, component + (size - privateDataTailLength - 16 - privateSize));
        if (! replaceChunkText (text, instance, withComponentChunk (container, qivrel::vst3StateAround (meterBlock, section))))
            return 1;
        say (describe (instance) + ": a crafted private section of " + juce::String ((int) section.size()) + " bytes");
        ++crafted;
    }
    if (crafted == 0 || ! sessionFile.replaceWithText (text, false, false, nullptr))
    {
        say ("FAIL: no VST3 chunk crafted in " + sessionFile.getFullPathName());
        return 1;
    }
    return 0;
}

int writeCompressedSettings (const juce::File& file, juce::int64 valueSize)
{
    // The framework's compressed form of a settings file: its mark, then the deflated binary
    // form (a count, then each name and value with a closing zero).
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk() || valueSize < 0)
        return 1;
    out.writeInt ((int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'));
    {
        juce::GZIPCompressorOutputStream zipped (out, 9);
        zipped.writeInt (1);
        zipped.writeString ("shouldMuteInput");
        juce::MemoryBlock letters (1 << 20);
        letters.fillWith ('1');
        for (juce::int64 written = 0; written < valueSize; written += (juce::int64) letters.getSize())
            zipped.write (letters.getData(), (size_t) std::min ((juce::int64) letters.getSize(), valueSize - written));
        zipped.writeByte (0);
    }
    out.flush();
    return out.getStatus().wasOk() ? 0 : 1;
}

int usage()
{
    std::fprintf (stderr, "usage: qiv_saved_state block <product> default|changed\n"
                          "       qiv_saved_state settings <product> <settings file> default|changed\n"
                          "       qiv_saved_state session <session file> default|changed|default-first default|changed\n"
                          "       qiv_saved_state damage-vst3|damage-lv2 <session file>\n"
                          "       qiv_saved_state craft-vst3 <session file> first|every\n"
                          "       qiv_saved_state compressed-settings <file> <bytes>\n");
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::StringArray args (argv + 1, argc - 1);
    if (args.isEmpty())
        return usage();

    // The processors read and save the meter settings store: give them an empty folder of this
    // process's own, so that nobody's settings are read or written.
    const auto configHome = juce::File::createTempFile ("qiv-saved-state");
    configHome.createDirectory();
    ::setenv ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);

    int status = 2;
    {
        const juce::ScopedJuceInitialiser_GUI framework;
        const auto& command = args[0];
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        if (command == "block" && args.size() == 3)
            status = printBlock (args[1], args[2]);
        else if (command == "settings" && args.size() == 4)
            status = checkSettings (args[1], cwd.getChildFile (args[2]), args[3]);
        else if (command == "session" && args.size() == 4)
            status = checkSession (cwd.getChildFile (args[1]), args[2], args[3]);
        else if (command == "damage-vst3" && args.size() == 2)
            status = damageVst3 (cwd.getChildFile (args[1]));
        else if (command == "damage-lv2" && args.size() == 2)
            status = damageLv2 (cwd.getChildFile (args[1]));
        else if (command == "craft-vst3" && args.size() == 3)
            status = craftVst3 (cwd.getChildFile (args[1]), args[2]);
        else if (command == "compressed-settings" && args.size() == 3)
            status = writeCompressedSettings (cwd.getChildFile (args[1]), args[2].getLargeIntValue());
        else
            status = usage();
    }
    configHome.deleteRecursively();
    return status;
}
