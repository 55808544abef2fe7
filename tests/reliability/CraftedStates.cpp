#include "CraftedStates.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <string>

namespace qivrel
{
namespace
{
// The framework's markers of a value's type in its binary form.
constexpr int varBoolFalse = 3, varArray = 7;

const char privateTreeName[] = "JUCEPrivateData";

// Bytes written by the framework's own stream writer, so that counts and strings have exactly
// the framework's form.
class Out
{
public:
    Out& string (const char* s)
    {
        out.writeString (s);
        return *this;
    }
    Out& count (int n)
    {
        out.writeCompressedInt (n);
        return *this;
    }
    Out& byte (int b)
    {
        out.writeByte ((char) b);
        return *this;
    }
    Out& bytes (const StateBytes& b)
    {
        out.write (b.data(), b.size());
        return *this;
    }
    Out& int64 (juce::int64 v)
    {
        out.writeInt64 (v);
        return *this;
    }
    Out& text (const char* s)
    {
        out.write (s, std::strlen (s));
        return *this;
    }
    StateBytes result() const
    {
        const auto* d = static_cast<const std::uint8_t*> (out.getData());
        return StateBytes (d, d + out.getDataSize());
    }

private:
    juce::MemoryOutputStream out;
};
} // namespace

StateBytes privateSectionOfPromisingArrays (int promisingArrays)
{
    // Written from the end: each promising array counts the bytes that follow it.
    StateBytes tail = Out().count (0).result(); // the tree's count of children
    for (int i = 0; i < promisingArrays; ++i)
    {
        const auto promised = (int) tail.size();
        const auto header = Out().byte (varArray).count (promised).result();
        tail = Out().count ((int) (header.size() + tail.size())).bytes (header).bytes (tail).result();
    }

    Out section;
    section.string (privateTreeName).count (1).string ("Bypass");
    for (int level = 0; level < 254; ++level)
        section.count (2).byte (varArray).count (1);
    section.count (2).byte (varArray).count (promisingArrays);
    return section.bytes (tail).result();
}

StateBytes privateSectionOfPromisingTrees (int levels, int padding)
{
    // Written from the end: each tree counts the bytes that follow its count of children.
    StateBytes tail ((size_t) padding, 0);
    for (int level = 0; level <= levels; ++level)
    {
        const auto* name = level == levels ? privateTreeName : "t";
        const auto promised = (int) tail.size();
        tail = Out().string (name).count (0).count (promised).bytes (tail).result();
    }
    return tail;
}

StateBytes privateSectionOfPromisingNestedArrays (int levels, int padding)
{
    StateBytes tail ((size_t) padding, 0);
    for (int level = 0; level < levels; ++level)
    {
        const auto header = Out().byte (varArray).count ((int) tail.size()).result();
        tail = Out().count ((int) (header.size() + tail.size())).bytes (header).bytes (tail).result();
    }
    return Out().string (privateTreeName).count (1).string ("Bypass").bytes (tail).count (0).result();
}

StateBytes privateSectionOfManyNames (int names)
{
    Out section;
    section.string (privateTreeName).count (names);
    for (int i = 0; i < names; ++i)
        section.string (("p" + std::to_string (i)).c_str()).count (1).byte (varBoolFalse);
    return section.count (0).result();
}

StateBytes vst3StateAround (const StateBytes& meterBlock, const StateBytes& privateSection)
{
    return Out().bytes (meterBlock).int64 (0).bytes (privateSection).int64 ((juce::int64) privateSection.size()).text (privateTreeName).result();
}
} // namespace qivrel
