// One product's built bundles driven through their state entry points as a host drives them
// when it opens a project: the VST3 component's setState with a memory stream, the LV2 state
// interface's restore with a retrieve callback. Each is handed the blocks a damaged project may
// hold (tables below) and must take none of them, throw nothing, ask for no memory out of
// proportion, and leave the state it saves as it was; the blocks the meters write restore
// exactly.
//
// The same source is compiled once per product; the build names the product under test with the
// QIV_PRODUCT_* definitions (cmake/QivProduct.cmake, qiv_add_product_host_tests).

#include "AllocationWatch.h"
#include "CraftedStates.h"
#include "EntryChecks.h"
#include "EntryPoints.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <tuple>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
using qiventry::Bytes;
using qiventry::Lv2Instance;
using qiventry::Vst3Component;

const qiventry::EntryProduct& product()
{
    static const qiventry::EntryProduct p { QIV_PRODUCT_NAME,           "",
                                            QIV_PRODUCT_VST3_BINARY,    QIV_PRODUCT_VST3_CLASS_ID,
                                            QIV_PRODUCT_LV2_BINARY,     QIV_PRODUCT_LV2_URI,
                                            QIV_PRODUCT_STATE_TAG };
    return p;
}

//==============================================================================
// The row being run, named on the error output when the process dies in it (a crash, a
// sanitizer's report, an exception nothing catches, a library that calls exit()): such an end
// skips the test's own report. Outside the rows it names the fixture's set-up or tear-down.
std::string currentRow;

void nameTheRow()
{
    if (currentRow.empty())
        return;
    const char prefix[] = "\n*** the process ended in the row: ";
    [[maybe_unused]] auto written = ::write (2, prefix, sizeof (prefix) - 1);
    written = ::write (2, currentRow.data(), currentRow.size());
    written = ::write (2, "\n", 1);
}

extern "C" void __sanitizer_set_death_callback (void (*) (void)) __attribute__ ((weak));

void onFatalSignal (int signal)
{
    nameTheRow();
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}

// A sanitizer reports a crash itself and then calls its death callback; without one, the
// fatal signals are caught on their way. A library that ends the process with exit() (as the X
// library does when its connection breaks) runs the functions registered with atexit.
const bool rowNamedOnDeath = []
{
    if (__sanitizer_set_death_callback != nullptr)
        __sanitizer_set_death_callback (nameTheRow);
    else
        for (int signal : { SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL })
            std::signal (signal, onFatalSignal);
    std::atexit (nameTheRow);
    return true;
}();

//==============================================================================
// A wrapper that trusts a count read from damaged bytes can go on allocating until the machine
// runs out of memory and the system ends some process, not necessarily this one. This process
// is held to a few gigabytes, so such a fault ends in an allocation failure (which the row
// reports) or the sanitizer's report instead.
#if defined(__SANITIZE_ADDRESS__)
 #define QIV_ENTRY_TEST_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define QIV_ENTRY_TEST_SANITIZED 1
 #endif
#endif

#if QIV_ENTRY_TEST_SANITIZED
} // namespace
// The sanitizer reads these before the process starts; options given in ASAN_OPTIONS add to them.
extern "C" const char* __asan_default_options() { return "hard_rss_limit_mb=3072"; }
namespace
{
#else
const bool addressSpaceLimited = []
{
    const rlimit limit { rlim_t { 8 } << 30, rlim_t { 8 } << 30 };
    return ::setrlimit (RLIMIT_AS, &limit) == 0;
}();
#endif

struct RowScope
{
    explicit RowScope (const std::string& name) { currentRow = name; }
    ~RowScope() { currentRow.clear(); }
};

// The same for a fixture's set-up and tear-down, named with the test.
std::string fixturePart (const char* part)
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string (part) + " of " + (test != nullptr ? std::string (test->test_suite_name()) + "." + test->name() : "a test");
}

const char* streamName (Vst3Component::Stream stream)
{
    switch (stream)
    {
        case Vst3Component::Stream::sizeable: return " (sizeable stream)";
        case Vst3Component::Stream::inPieces: return " (stream read in pieces)";
        case Vst3Component::Stream::plain: return " (plain stream)";
    }
    return "";
}

constexpr Vst3Component::Stream allStreams[] = { Vst3Component::Stream::sizeable, Vst3Component::Stream::inPieces,
                                                 Vst3Component::Stream::plain };

// Every call must end within this, however its bytes were crafted: far more than any of them
// needs on a loaded machine under a sanitizer (milliseconds), far less than a reader working in
// the square of its input's size needs for the largest rows (tens of seconds).
constexpr double rowSeconds = 5.0;

//==============================================================================
// Bytes as the framework writes them: little-endian integers, strings with a closing zero,
// compressed counts (each written by MemoryOutputStream, the writer of the framework's own state
// code).
class Writer
{
public:
    Writer& bytes (const Bytes& b)
    {
        data.insert (data.end(), b.begin(), b.end());
        return *this;
    }
    Writer& text (const char* s) { return bytes (Bytes (s, s + std::strlen (s))); }
    Writer& string (const char* s) { return with ([&] (auto& out) { out.writeString (s); }); }
    Writer& byte (int b) { return bytes (Bytes (1, (std::uint8_t) b)); }
    Writer& int32BE (juce::uint32 v) { return with ([&] (auto& out) { out.writeIntBigEndian ((int) v); }); }
    Writer& int32LE (juce::uint32 v) { return with ([&] (auto& out) { out.writeInt ((int) v); }); }
    Writer& int64 (juce::uint64 v) { return with ([&] (auto& out) { out.writeInt64 ((juce::int64) v); }); }
    Writer& count (int v) { return with ([&] (auto& out) { out.writeCompressedInt (v); }); }
    Writer& zeros (size_t n) { return bytes (Bytes (n, 0)); }

    Bytes result() const { return data; }

private:
    template <typename Write>
    Writer& with (Write&& write)
    {
        juce::MemoryOutputStream out;
        write (out);
        const auto* d = static_cast<const std::uint8_t*> (out.getData());
        return bytes (Bytes (d, d + out.getDataSize()));
    }

    Bytes data;
};

Bytes bytesOf (const juce::MemoryBlock& b)
{
    const auto* d = static_cast<const std::uint8_t*> (b.getData());
    return Bytes (d, d + b.getSize());
}

Bytes firstBytes (const Bytes& b, size_t n) { return Bytes (b.begin(), b.begin() + (std::ptrdiff_t) std::min (n, b.size())); }

Bytes randomBytes (std::mt19937& random, size_t n, int lowest = 0, int highest = 255)
{
    std::uniform_int_distribution<int> byte (lowest, highest);
    Bytes b (n);
    for (auto& x : b)
        x = (std::uint8_t) byte (random);
    return b;
}

// A meter block of the product's form, with every attribute of `like` moved to the other end
// of 0..1: each value differs from the one it had, and any parameter takes 0 and 1.
Bytes meterBlockMovedFrom (const Bytes& like)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (like.data(), (int) like.size());
    if (xml == nullptr || xml->getNumAttributes() == 0)
        return {};
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        xml->setAttribute (xml->getAttributeName (i), xml->getAttributeValue (i).getDoubleValue() == 1.0 ? 0.0 : 1.0);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return bytesOf (block);
}

// The parameters' attributes of a meter block, as text for messages.
std::string describeMeterBlock (const Bytes& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.data(), (int) block.size());
    return xml == nullptr ? "no element" : xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString();
}

//==============================================================================
// The VST3 component state the wrapper writes: the meter block, a zero int64, the framework's
// private data (a tree with the Bypass flag), its size as an int64, and the tree's name.
const char privateMagic[] = "JUCEPrivateData";
constexpr size_t magicSize = sizeof (privateMagic) - 1;

struct Vst3Parts
{
    Bytes meter, privateData;
};

// The parts of a state the component wrote itself.
Vst3Parts partsOf (const Bytes& state)
{
    const size_t trailer = magicSize + 8;
    if (state.size() < trailer + 8 || std::memcmp (state.data() + state.size() - magicSize, privateMagic, magicSize) != 0)
        return {};
    const auto privateSize = (size_t) juce::ByteOrder::littleEndianInt64 (state.data() + state.size() - trailer);
    const auto privateStart = state.size() - trailer - privateSize;
    return { firstBytes (state, privateStart - 8), Bytes (state.begin() + (std::ptrdiff_t) privateStart, state.end() - (std::ptrdiff_t) trailer) };
}

// A state of that form, its size field given apart (to damage it) or true.
Bytes vst3State (const Bytes& meter, const Bytes& privateData, std::optional<juce::uint64> sizeField = std::nullopt)
{
    return Writer().bytes (meter).int64 (0).bytes (privateData).int64 (sizeField.value_or (privateData.size())).text (privateMagic).result();
}

// The framework's private data, written by its own writer.
Bytes privateDataWithBypass (bool bypassed)
{
    juce::ValueTree tree (privateMagic);
    tree.setProperty ("Bypass", juce::var (bypassed), nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return bytesOf (out.getMemoryBlock());
}

// What a row expects of the state after its block was handed over.
enum class Outcome
{
    unchanged, // refused: the state is the one before
    taken      // the block is sound: the state is the one it holds
};

// What the entry point must answer. A block refused by the framework's wrapper is reported to
// the host as a failure. A block the wrapper hands on whole to the meter is reported as taken
// even when the meter then refuses it: the wrapper cannot know that it did.
enum class Answer
{
    failure,
    success
};

// The answer for a block without the framework's private section, which the VST3 wrapper hands
// on whole: only an empty block is refused there.
Answer handedOn (const Bytes& block) { return block.empty() ? Answer::failure : Answer::success; }

struct Vst3Row
{
    std::string name;
    Bytes block;
    Outcome outcome = Outcome::unchanged;
    Answer answer = Answer::failure;
};

std::string describeVst3 (const std::optional<Bytes>& state)
{
    if (! state)
        return "no state";
    const auto parts = partsOf (*state);
    const auto tree = juce::ValueTree::readFromData (parts.privateData.data(), parts.privateData.size());
    return describeMeterBlock (parts.meter) + ", Bypass " + tree.getProperty ("Bypass").toString().toStdString();
}

class Vst3Entry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const RowScope scope (fixturePart ("the set-up"));
        component = std::make_unique<Vst3Component> (product().vst3Binary, product().vst3ClassId);
        const auto state = component->getState();
        ASSERT_TRUE (state.has_value());
        defaults = *state;
        const auto parts = partsOf (defaults);
        ASSERT_FALSE (parts.meter.empty()) << "the component's state has not the form the tests know";

        // Every parameter away from its default, through a meter block of the product's form:
        // what the component then writes is the meters' own block of those values.
        movedMeter = meterBlockMovedFrom (parts.meter);
        ASSERT_FALSE (movedMeter.empty());
        ASSERT_TRUE (component->setState (movedMeter));
        const auto moved = component->getState();
        ASSERT_TRUE (moved.has_value());
        changed = *moved;
        ASSERT_EQ (describeMeterBlock (partsOf (changed).meter), describeMeterBlock (movedMeter));
        ASSERT_NE (changed, defaults);
        meter = partsOf (changed).meter;
        privateData = partsOf (changed).privateData;
    }

    // Each row handed to a component that holds the defaults, through every kind of stream.
    void expectRows (const std::vector<Vst3Row>& rows)
    {
        for (const auto stream : allStreams)
        {
            const std::string streamName = ::streamName (stream);
            for (const auto& row : rows)
            {
                const RowScope scope (row.name + streamName);
                ASSERT_TRUE (component->setState (defaults));
                const auto started = std::chrono::steady_clock::now();
                const auto watched = qiventry::watchedSetState (*component, row.block.data(), row.block.size(), stream);
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
                EXPECT_EQ (watched.problem (row.block.size()), "") << row.name << streamName;
                EXPECT_LT (took.count(), rowSeconds) << row.name << streamName << ": the call took " << took.count() << " s";
                EXPECT_EQ (watched.reportedSuccess, row.answer == Answer::success)
                    << row.name << streamName << ": reported as " << (watched.reportedSuccess ? "taken" : "refused");
                const auto after = component->getState();
                const auto& expected = row.outcome == Outcome::taken ? changed : defaults;
                EXPECT_TRUE (after == expected) << row.name << streamName << ": the state became " << describeVst3 (after)
                                                << " instead of " << describeVst3 (expected);
            }
        }
    }

    void TearDown() override
    {
        const RowScope scope (fixturePart ("the tear-down"));
        component.reset();
    }

    std::unique_ptr<Vst3Component> component;
    Bytes defaults, changed;        // the component's states, as it writes them
    Bytes movedMeter;               // the meter block the tests wrote to reach `changed`
    Bytes meter, privateData;       // the parts of `changed`
};

TEST_F (Vst3Entry, TheMetersOwnBlocksRestoreExactly)
{
    const auto bypassed = vst3State (meter, privateDataWithBypass (true));
    struct Sound
    {
        const char* name;
        Bytes block, expected;
    };
    const Sound rows[] = {
        { "the state the component wrote", changed, changed },
        { "its meter block alone, without the private section", meter, changed },
        { "its meter block with the private data of a bypassed instance", bypassed, bypassed },
        { "the defaults", defaults, defaults },
    };
    for (const auto stream : allStreams)
        for (const auto& row : rows)
        {
            const RowScope scope (row.name + std::string (streamName (stream)));
            // From the other state, so that restoring it changes something.
            ASSERT_TRUE (component->setState (row.expected == defaults ? changed : defaults));
            const auto watched = qiventry::watchedSetState (*component, row.block.data(), row.block.size(), stream);
            EXPECT_EQ (watched.problem (row.block.size()), "") << row.name << streamName (stream);
            EXPECT_TRUE (watched.reportedSuccess) << row.name << streamName (stream);
            const auto after = component->getState();
            EXPECT_TRUE (after == row.expected) << row.name << streamName (stream) << ": " << describeVst3 (after);
        }
}

TEST_F (Vst3Entry, APrivateDataSizeWithAnyBitFlippedIsRefused)
{
    std::vector<Vst3Row> rows;
    for (int bit = 0; bit < 64; ++bit)
        rows.push_back ({ "the private data's size with bit " + std::to_string (bit) + " flipped",
                          vst3State (meter, privateData, privateData.size() ^ (juce::uint64 { 1 } << bit)) });
    expectRows (rows);
}

TEST_F (Vst3Entry, PrivateDataSizesPastTheEndHugeOrNegativeAreRefused)
{
    const juce::uint64 p = privateData.size(), m = meter.size(), whole = vst3State (meter, privateData).size();
    const std::pair<const char*, juce::uint64> sizes[] = {
        { "zero, the private data left in place", 0 },
        { "taking in the zero before it", p + 8 },
        { "reaching into the meter block", p + 9 },
        { "reaching to the block's first byte", m + 8 + p },
        { "one byte short of the block's first byte", m + 8 + p - 1 },
        { "the whole block", whole },
        { "one past the whole block", whole + 1 },
        { "the largest 32-bit signed number", 0x7fffffffu },
        { "2^31", 0x80000000u },
        { "2^32", juce::uint64 { 1 } << 32 },
        { "2^32 plus the true size (the same in 32 bits)", (juce::uint64 { 1 } << 32) + p },
        { "the largest 64-bit signed number", 0x7fffffffffffffffull },
        { "the smallest 64-bit signed number", 0x8000000000000000ull },
        { "-1", ~juce::uint64 { 0 } },
        { "minus the true size", juce::uint64 (0) - p },
        { "-8", juce::uint64 (0) - 8 },
    };
    std::vector<Vst3Row> rows;
    for (const auto& [name, size] : sizes)
        rows.push_back ({ std::string ("a private data size of ") + name, vst3State (meter, privateData, size) });
    expectRows (rows);
}

TEST_F (Vst3Entry, ABlockCutAtAnyLengthRestoresNoMoreThanTheMeterBlockItStillHolds)
{
    // A block cut after the meter block's text still holds that whole block, and without the
    // closing name the wrapper hands it all to the processor, which reads that block alone (as a
    // block of the older form without private data). Cut any shorter, nothing is taken; nor
    // when the cut ends just after the private tree's name, the same as the closing name: the
    // wrapper then looks for a private section before it, and finds none that is sound.
    const auto textLength = juce::ByteOrder::littleEndianInt (meter.data() + 4);
    const auto endsWithTheName = [] (const Bytes& b)
    { return b.size() >= magicSize && std::memcmp (b.data() + b.size() - magicSize, privateMagic, magicSize) == 0; };
    std::vector<Vst3Row> rows;
    for (size_t length = 0; length < changed.size(); ++length)
    {
        const auto cut = firstBytes (changed, length);
        const bool holdsTheMeterBlock = length >= 8 + textLength && ! endsWithTheName (cut);
        rows.push_back ({ "the block cut to " + std::to_string (length) + " bytes", cut,
                          holdsTheMeterBlock ? Outcome::taken : Outcome::unchanged,
                          endsWithTheName (cut) ? Answer::failure : handedOn (cut) });
    }
    expectRows (rows);
}

TEST_F (Vst3Entry, RandomBytesAreRefused)
{
    std::mt19937 random (27);
    const auto whole = changed.size();
    std::vector<Vst3Row> rows;
    for (int i = 0; i < 100; ++i)
    {
        const auto length = std::uniform_int_distribution<size_t> (0, 2 * whole) (random);
        const auto block = randomBytes (random, length);
        rows.push_back ({ "random bytes, seed 27, block " + std::to_string (i), block, Outcome::unchanged, handedOn (block) });
    }
    // Random bytes closed by the framework's trailer with a size that fits them.
    for (int i = 0; i < 50; ++i)
    {
        const auto body = randomBytes (random, std::uniform_int_distribution<size_t> (8, 2 * whole) (random));
        const auto size = std::uniform_int_distribution<size_t> (0, body.size() - 8) (random);
        rows.push_back ({ "random bytes with a private trailer, seed 27, block " + std::to_string (i),
                          Writer().bytes (body).int64 (size).text (privateMagic).result() });
    }
    expectRows (rows);
}

TEST_F (Vst3Entry, APrivateSectionHoldingADamagedTreeIsRefusedWhole)
{
    // The section's size is right; the tree in it is not what the framework writes. Each tree:
    // its name, a count of properties, each property's name and value (a count of bytes, a
    // type marker, the value), a count of children, each child.
    const int huge = 0x7fffffff;
    const int varBoolFalse = 3, varString = 5, varArray = 7, varBinary = 8;
    const auto tree = [] { return Writer().string (privateMagic); };
    const auto bypassProperty = [&] (Writer w) { return w.count (1).string ("Bypass"); };

    Writer deepChildren = tree();
    for (int level = 0; level < 200000; ++level)
        deepChildren.count (0).count (1).string ("a");
    deepChildren.count (0).count (0);

    Writer deepArrays = bypassProperty (tree());
    for (int level = 0; level < 200000; ++level)
        deepArrays.count (2).byte (varArray).count (1);
    deepArrays.count (1).byte (varBoolFalse).count (0);

    const auto whole = privateDataWithBypass (false);
    const std::pair<const char*, Bytes> trees[] = {
        { "2^31-1 properties", tree().count (huge).result() },
        { "-1 properties", tree().count (-1).result() },
        { "2^31-1 children", bypassProperty (tree()).count (1).byte (varBoolFalse).count (huge).result() },
        { "-5 children", bypassProperty (tree()).count (1).byte (varBoolFalse).count (-5).result() },
        { "a binary value of 2^31-1 bytes", bypassProperty (tree()).count (huge).byte (varBinary).zeros (8).count (0).result() },
        { "an array value of 2^31-1 elements", bypassProperty (tree()).count (2).byte (varArray).count (huge).count (0).result() },
        { "a text value of 2^31-1 bytes", bypassProperty (tree()).count (huge).byte (varString).text ("a").result() },
        { "a count written in nine bytes", tree().byte (9).zeros (9).count (0).result() },
        { "a name that runs to the section's end", Writer().text (privateMagic).result() },
        { "the tree cut short by one byte", firstBytes (whole, whole.size() - 1) },
        { "children nested 200000 deep", deepChildren.result() },
        { "arrays nested 200000 deep", deepArrays.result() },
        { "another name", bypassProperty (Writer().string ("JUCEPrivateDatum")).count (1).byte (varBoolFalse).count (0).result() },
        { "no name, as an empty tree is written", Writer().zeros (3).result() },
    };
    std::vector<Vst3Row> rows;
    for (const auto& [name, damaged] : trees)
        rows.push_back ({ std::string ("a private tree with ") + name, vst3State (meter, damaged) });
    expectRows (rows);
}

TEST_F (Vst3Entry, CraftedPrivateSectionsAreAnsweredInProportionToTheirSize)
{
    // Sections that are sound as far as each reader looks, crafted to make it work far out of
    // proportion: arrays nested to the reader's depth limit, below which an array promising an
    // element for every remaining byte found each element read as nothing (gigabytes asked for,
    // minutes, a crash), a tree of so many names that looking each up among the others took
    // tens of seconds, and nested trees and arrays whose promises were taken at their word. A
    // tree of many names that fits what the wrapper reads is taken.
    const std::pair<const char*, Bytes> refused[] = {
        { "1000 arrays at the depth limit, each promising every byte after it", qivrel::privateSectionOfPromisingArrays (1000) },
        { "5000 arrays at the depth limit, each promising every byte after it", qivrel::privateSectionOfPromisingArrays (5000) },
        { "400000 property names", qivrel::privateSectionOfManyNames (400000) },
        { "250 trees nested, each promising a child for every byte after it",
          qivrel::privateSectionOfPromisingTrees (250, 14000) },
        { "250 arrays nested, each promising an element for every byte after it",
          qivrel::privateSectionOfPromisingNestedArrays (250, 14000) },
    };
    std::vector<Vst3Row> rows;
    for (const auto& [name, section] : refused)
        rows.push_back ({ std::string ("a private section of ") + name, qivrel::vst3StateAround (meter, section) });
    const auto largestTaken = qivrel::privateSectionOfManyNames (1500);
    ASSERT_LT (largestTaken.size(), 16384u);
    rows.push_back ({ "a private section of 1500 property names", qivrel::vst3StateAround (meter, largestTaken), Outcome::taken,
                      Answer::success });
    expectRows (rows);
}

TEST_F (Vst3Entry, BlocksOfTheOlderChunkFormsAreRefused)
{
    // This build does not stand in for a VST 2 plug-in, so a block that a VST 2 wrapper wrote
    // (a "VstW" header, an "CcnK" bank around the chunk) or a whole preset file is not ours.
    const auto vstW = [] (juce::uint32 headerSize) { return Writer().text ("VstW").int32BE (headerSize).int32BE (1).int32BE (0); };
    const auto bank = [] (juce::uint32 contentSize, juce::uint32 byteSize)
    {
        return Writer().text ("CcnK").int32BE (byteSize).text ("FBCh").int32BE (2).text ("QQb2").int32BE (1).int32BE (1).zeros (128).int32BE (contentSize);
    };
    const auto s = (juce::uint32) changed.size();
    const auto presetHeader = [&] (juce::uint64 listOffset) { return Writer().text ("VST3").int32LE (1).text (product().vst3ClassId.c_str()).int64 (listOffset); };

    const std::pair<const char*, Bytes> blocks[] = {
        { "a VstW header and a CcnK bank around the whole state", vstW (8).bytes (bank (s, s + 152).result()).bytes (changed).result() },
        { "a VstW header and a CcnK bank around the meter block", vstW (8).bytes (bank ((juce::uint32) meter.size(), 0).result()).bytes (meter).result() },
        { "a VstW header of 2^31-1 bytes", vstW (0x7fffffff).bytes (bank (s, 0).result()).bytes (changed).result() },
        { "a VstW header of -16 bytes", vstW (0xfffffff0u).bytes (bank (s, 0).result()).bytes (changed).result() },
        { "a VstW header alone", vstW (8).result() },
        { "a CcnK bank with content of 2^31-1 bytes", bank (0x7fffffff, 0x7fffffff).bytes (changed).result() },
        { "a CcnK bank with content of -1 bytes", bank (0xffffffffu, 0).bytes (meter).result() },
        { "a CcnK bank cut in its header", firstBytes (bank (s, 0).result(), 20) },
        { "a preset file whose chunk list lies past its end", presetHeader (0x7fffffffffffull).bytes (changed).result() },
        { "a preset file whose list holds 2^31-1 entries", presetHeader (48).text ("List").int32LE (0x7fffffff).text ("Comp").int64 (0).int64 (s).bytes (changed).result() },
    };
    std::vector<Vst3Row> rows;
    for (const auto& [name, block] : blocks)
        rows.push_back ({ name, block, Outcome::unchanged, handedOn (block) });
    expectRows (rows);
}

TEST_F (Vst3Entry, TheAllocationWatchSeesTheWrappersRequests)
{
    // The wrapper copies what the stream holds into a block of its own: a megabyte handed over
    // must show as a request of at least that much, or the proportion checks above see nothing.
    const Bytes large (1 << 20, 'x');
    const auto watched = qiventry::watchedSetState (*component, large.data(), large.size());
    EXPECT_GE (watched.largestRequest, large.size());
    EXPECT_GE (watched.requestedBytes, watched.largestRequest);
}

//==============================================================================
using Values = std::map<std::string, Lv2Instance::Value>;

struct Lv2Row
{
    std::string name;
    Values values;
    Outcome outcome = Outcome::unchanged;
    Answer answer = Answer::failure;
};

Bytes textBytes (const std::string& s, bool closingZero = true)
{
    Bytes b (s.begin(), s.end());
    if (closingZero)
        b.push_back (0);
    return b;
}

class Lv2Entry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const RowScope scope (fixturePart ("the set-up"));
        instance = std::make_unique<Lv2Instance> (product().lv2Binary, product().lv2Uri);
        defaults = instance->save();
        key = qiventry::stateKeyOf (defaults);
        ASSERT_FALSE (key.empty()) << "the instance stores no state text";
        // The framework's form: "<size>.<text>"; the wrapper's key for a program index sits beside.
        programKey = key.substr (0, key.rfind (':') + 1) + "Program";

        juce::MemoryBlock defaultBlock;
        ASSERT_TRUE (defaultBlock.fromBase64Encoding (textOf (defaults)));
        const auto movedMeter = meterBlockMovedFrom (bytesOf (defaultBlock));
        ASSERT_FALSE (movedMeter.empty());
        ASSERT_EQ (instance->restore (stateText (encoded (movedMeter))), 0);
        changed = instance->save();
        ASSERT_NE (changed, defaults);

        juce::MemoryBlock changedBlock;
        ASSERT_TRUE (changedBlock.fromBase64Encoding (textOf (changed)));
        meter = bytesOf (changedBlock);
        ASSERT_EQ (describeMeterBlock (meter), describeMeterBlock (movedMeter));
        text = textOf (changed).toStdString();
        dot = text.find ('.');
        ASSERT_NE (dot, std::string::npos);
    }

    juce::String textOf (const Values& saved) const
    {
        const auto& data = saved.at (key).data;
        return juce::String::fromUTF8 ((const char*) data.data(), (int) data.size());
    }

    static std::string encoded (const Bytes& block) { return juce::MemoryBlock (block.data(), block.size()).toBase64Encoding().toStdString(); }

    Values stateText (const std::string& s, bool closingZero = true) const { return { { key, { textBytes (s, closingZero), qiventry::atomString } } }; }

    // Each row handed to an instance that holds the defaults.
    void expectRows (const std::vector<Lv2Row>& rows)
    {
        for (const auto& row : rows)
        {
            const RowScope scope (row.name);
            ASSERT_EQ (instance->restore (defaults), 0);
            size_t handed = 0;
            for (const auto& [k, v] : row.values)
                handed += v.data.size();
            const auto watched = qiventry::watchedRestore (*instance, row.values);
            EXPECT_EQ (watched.problem (handed), "") << row.name;
            EXPECT_EQ (watched.reportedSuccess, row.answer == Answer::success)
                << row.name << ": reported as " << (watched.reportedSuccess ? "taken" : "refused");
            const auto after = instance->save();
            const auto& expected = row.outcome == Outcome::taken ? changed : defaults;
            EXPECT_TRUE (after == expected) << row.name << ": the state became '" << textOf (after) << "' instead of '"
                                            << textOf (expected) << "'";
        }
    }

    void TearDown() override
    {
        const RowScope scope (fixturePart ("the tear-down"));
        instance.reset();
    }

    std::unique_ptr<Lv2Instance> instance;
    Values defaults, changed; // what the instance stores, in those states
    std::string key, programKey;
    Bytes meter;       // the meter block of `changed`
    std::string text;  // the text of `changed`, without its closing zero
    size_t dot = 0;    // where its size ends
};

TEST_F (Lv2Entry, TheMetersOwnBlocksRestoreExactly)
{
    const std::pair<const char*, Values> rows[] = {
        { "the text the instance stored", changed },
        { "that text without its closing zero", stateText (text, false) },
        { "its meter block with the VST3 wrapper's private section", stateText (encoded (vst3State (meter, privateDataWithBypass (false)))) },
    };
    for (const auto& [name, values] : rows)
    {
        const RowScope scope (name);
        ASSERT_EQ (instance->restore (defaults), 0);
        const auto watched = qiventry::watchedRestore (*instance, values);
        EXPECT_EQ (watched.problem (values.begin()->second.data.size()), "") << name;
        EXPECT_TRUE (watched.reportedSuccess) << name;
        const auto after = instance->save();
        EXPECT_TRUE (after == changed) << name << ": " << textOf (after);
    }
    ASSERT_EQ (instance->restore (changed), 0);
    ASSERT_EQ (instance->restore (defaults), 0);
    EXPECT_TRUE (instance->save() == defaults) << "the defaults do not restore";
}

TEST_F (Lv2Entry, SizesThatTheTextDoesNotHoldAreRefused)
{
    const auto n = std::stoull (text.substr (0, dot));
    const auto afterDot = text.substr (dot);
    const std::pair<const char*, std::string> sizes[] = {
        { "-1", "-1" },
        { "-2", "-2" },
        { "the smallest 32-bit signed number", "-2147483648" },
        { "the smallest 64-bit signed number", "-9223372036854775808" },
        { "2000000000", "2000000000" },
        { "the largest 32-bit signed number", "2147483647" },
        { "2^31", "2147483648" },
        { "2^32 - 1", "4294967295" },
        { "2^32", "4294967296" },
        { "2^32 plus the true size (the same in 32 bits)", std::to_string ((1ull << 32) + n) },
        { "2^64 - 1", "18446744073709551615" },
        { "a number of 30 digits", std::string (30, '9') },
        { "one past the text", std::to_string (n + 1) },
        { "two past the text", std::to_string (n + 2) },
        { "twice the text", std::to_string (2 * n) },
        { "a thousand past the text", std::to_string (n + 1000) },
    };
    std::vector<Lv2Row> rows;
    for (const auto& [name, size] : sizes)
        rows.push_back ({ std::string ("a size of ") + name, stateText (size + afterDot) });
    expectRows (rows);
}

TEST_F (Lv2Entry, TextsNotOfTheFrameworksFormAreRefused)
{
    const auto size = text.substr (0, dot), encodedText = text.substr (dot + 1);
    const std::pair<const char*, std::string> texts[] = {
        { "an empty text", "" },
        { "a dot alone", "." },
        { "no size", "." + encodedText },
        { "no dot", size + encodedText },
        { "letters for the size", "abc." + encodedText },
        { "a size in hex", "0x" + size + "." + encodedText },
        { "a size and nothing after it", size + "." },
    };
    std::vector<Lv2Row> rows;
    for (const auto& [name, t] : texts)
        rows.push_back ({ name, stateText (t) });
    // The dot is a letter of the framework's alphabet too: this text is of its form, and decodes
    // to bytes that are no meter block, which the meter refuses after the wrapper took them.
    rows.push_back ({ "a second dot", stateText (size + ".." + encodedText), Outcome::unchanged, Answer::success });

    auto withZero = textBytes (text);
    withZero[dot + 1 + (text.size() - dot) / 2] = 0;
    rows.push_back ({ "a zero byte in the middle of the text", { { key, { withZero, qiventry::atomString } } } });
    expectRows (rows);
}

TEST_F (Lv2Entry, ATextCutAtAnyLengthIsRefused)
{
    std::vector<Lv2Row> rows;
    for (size_t length = 0; length < text.size(); ++length)
        rows.push_back ({ "the text cut to " + std::to_string (length) + " bytes", stateText (text.substr (0, length), false) });
    expectRows (rows);
}

TEST_F (Lv2Entry, RandomTextsAreRefused)
{
    std::mt19937 random (27);
    std::vector<Lv2Row> rows;
    const auto encodedLength = text.size() - dot - 1;
    // A random text is of the framework's form only by chance: its own decoder tells which are,
    // and the wrapper must take those and refuse the others.
    const auto answerFor = [] (const Bytes& t)
    {
        juce::MemoryBlock decoded;
        return decoded.fromBase64Encoding (juce::String ((const char*) t.data(), t.size())) ? Answer::success : Answer::failure;
    };
    for (int i = 0; i < 60; ++i)
    {
        const auto length = std::uniform_int_distribution<size_t> (0, 2 * text.size()) (random);
        const auto bytes = randomBytes (random, length);
        rows.push_back ({ "random bytes, seed 27, text " + std::to_string (i), { { key, { bytes, qiventry::atomString } } },
                          Outcome::unchanged, answerFor (bytes) });
        const auto printable = randomBytes (random, length, 32, 126);
        rows.push_back ({ "random printable text, seed 27, text " + std::to_string (i), stateText (std::string (printable.begin(), printable.end())),
                          Outcome::unchanged, answerFor (printable) });
        // The true size, and text of the framework's alphabet that decodes to random bytes,
        // which the meter refuses after the wrapper took them.
        const auto alphabet = randomBytes (random, encodedLength, 'a', 'z');
        rows.push_back ({ "random letters of the true length, seed 27, text " + std::to_string (i),
                          stateText (text.substr (0, dot + 1) + std::string (alphabet.begin(), alphabet.end())), Outcome::unchanged,
                          Answer::success });
    }
    expectRows (rows);
}

TEST_F (Lv2Entry, ValuesOfAnotherTypeOrKeyAreRefused)
{
    const auto asType = [&] (const char* type) { return Values { { key, { textBytes (text), type } } }; };
    const auto program = [&] (Bytes value) { return Values { { programKey, { std::move (value), qiventry::atomInt } } }; };
    const auto int32 = [] (juce::uint32 v) { return Writer().int32LE (v).result(); };
    // A program index of the right form is taken as the choice of a program, which the meters,
    // having one, pass over.
    const std::tuple<const char*, Values, Answer> rows[] = {
        { "the text as an integer", asType (qiventry::atomInt), Answer::failure },
        { "the text as a chunk", asType ("http://lv2plug.in/ns/ext/atom#Chunk"), Answer::failure },
        { "the text as a path", asType ("http://lv2plug.in/ns/ext/atom#Path"), Answer::failure },
        { "the text of an unknown type", asType ("urn:qiv:no-such-type"), Answer::failure },
        { "no value at all", {}, Answer::failure },
        { "the text under another key", { { key + "x", { textBytes (text), qiventry::atomString } } }, Answer::failure },
        { "program -1", program (int32 (0xffffffffu)), Answer::success },
        { "program 2^31-1", program (int32 (0x7fffffffu)), Answer::success },
        { "program 0", program (int32 (0)), Answer::success },
        { "a program of three bytes", program (Bytes { 1, 0, 0 }), Answer::failure },
    };
    std::vector<Lv2Row> table;
    for (const auto& [name, values, answer] : rows)
        table.push_back ({ name, values, Outcome::unchanged, answer });
    expectRows (table);
}
} // namespace
