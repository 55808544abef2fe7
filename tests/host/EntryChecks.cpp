#include "EntryChecks.h"

#include "AllocationWatch.h"
#include "StateChunkGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <exception>
#include <memory>

namespace qiventry
{
std::string Watched::problem (size_t inputSize) const
{
    if (! exception.empty())
        return "an exception escaped: " + exception;

    // The wrappers copy what they are handed and parse it; the meters' blocks are a few hundred
    // bytes. A fixed allowance covers what a call may ask for whatever its input: the
    // framework's pool of names, shared by the whole process, grows its table (tens of
    // kilobytes after many calls) when a call reads a name it has not seen. Neither bound is
    // near what a size read from damaged bytes makes one ask for (gigabytes).
    const unsigned long largestAllowed = 4ul * 1024 * 1024 + 4 * (unsigned long) inputSize;
    const unsigned long totalAllowed = 16ul * 1024 * 1024 + 16 * (unsigned long) inputSize;
    if (largestRequest > largestAllowed)
        return "asked for " + std::to_string (largestRequest) + " bytes at once, handed " + std::to_string (inputSize);
    if (requestedBytes > totalAllowed)
        return "asked for " + std::to_string (requestedBytes) + " bytes in all, handed " + std::to_string (inputSize);
    return {};
}

namespace
{
template <typename Call>
Watched watch (Call&& call)
{
    Watched result;
    qivBeginAllocationWatch();
    try
    {
        result.reportedSuccess = call();
    }
    catch (const std::exception& e)
    {
        result.exception = std::string ("std::exception: ") + e.what();
    }
    catch (...)
    {
        result.exception = "an exception of unknown type";
    }
    const auto seen = qivEndAllocationWatch();
    result.largestRequest = seen.largest;
    result.requestedBytes = seen.total;
    return result;
}
} // namespace

Watched watchedSetState (Vst3Component& component, const void* data, size_t size, Vst3Component::Stream stream)
{
    return watch ([&] { return component.setState (data, size, stream); });
}

Watched watchedRestore (Lv2Instance& instance, const std::map<std::string, Lv2Instance::Value>& values)
{
    return watch ([&] { return instance.restore (values) == 0; });
}

std::string stateKeyOf (const std::map<std::string, Lv2Instance::Value>& saved)
{
    for (const auto& [key, value] : saved)
        if (value.type == atomString)
            return key;
    return {};
}

//==============================================================================
namespace
{
// What is wrong with a meter block as a product wrote it (empty when nothing is): it has the one
// form the meters write, and every value is a parameter's, in 0..1.
juce::String meterBlockProblem (const void* data, size_t size, const EntryProduct& product)
{
    if (size > (size_t) std::numeric_limits<int>::max()
        || ! qiv::isMeterStateChunk (data, (int) size, product.stateTag.c_str()))
        return "a meter block of another form";
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);
    if (xml == nullptr)
        return "a meter block without an element";
    for (int i = 0; i < xml->getNumAttributes(); ++i)
    {
        const auto v = xml->getAttributeValue (i).getDoubleValue();
        if (! (v >= 0.0 && v <= 1.0))
            return xml->getAttributeName (i) + " = " + xml->getAttributeValue (i);
    }
    return {};
}

// The same for a VST3 component state as the wrapper writes it: the meter block, a zero int64,
// the framework's private data (a tree of its own with the Bypass flag), its size as an int64,
// and the name of that tree.
juce::String vst3StateProblem (const Bytes& state, const EntryProduct& product)
{
    const char magic[] = "JUCEPrivateData";
    const size_t magicSize = sizeof (magic) - 1, trailer = magicSize + 8;
    if (state.size() < trailer + 8 || std::memcmp (state.data() + state.size() - magicSize, magic, magicSize) != 0)
        return "a state without the private section";
    const auto privateSize = (size_t) juce::ByteOrder::littleEndianInt64 (state.data() + state.size() - trailer);
    if (privateSize > state.size() - trailer - 8)
        return "a private section larger than the state";
    const auto privateStart = state.size() - trailer - privateSize;
    if (juce::ByteOrder::littleEndianInt64 (state.data() + privateStart - 8) != 0)
        return "no zero before the private section";
    const auto tree = juce::ValueTree::readFromData (state.data() + privateStart, privateSize);
    if (! tree.hasType (magic) || ! tree.getProperty ("Bypass").isBool())
        return "private data without its tree";
    return meterBlockProblem (state.data(), privateStart - 8, product);
}

std::vector<std::unique_ptr<Vst3Component>>& vst3Components()
{
    static std::vector<std::unique_ptr<Vst3Component>> all = []
    {
        std::vector<std::unique_ptr<Vst3Component>> made;
        for (const auto& product : entryProducts())
            made.push_back (std::make_unique<Vst3Component> (product.vst3Binary, product.vst3ClassId));
        return made;
    }();
    return all;
}

std::vector<std::unique_ptr<Lv2Instance>>& lv2Instances()
{
    static std::vector<std::unique_ptr<Lv2Instance>> all = []
    {
        std::vector<std::unique_ptr<Lv2Instance>> made;
        for (const auto& product : entryProducts())
            made.push_back (std::make_unique<Lv2Instance> (product.lv2Binary, product.lv2Uri));
        return made;
    }();
    return all;
}

juce::String checkVst3State (const void* data, size_t size)
{
    // One component per product for the whole run, as a host keeps a plug-in while it loads
    // project after project.
    const auto& products = entryProducts();
    for (size_t i = 0; i < products.size(); ++i)
    {
        const auto& product = products[i];
        auto& component = *vst3Components()[i];
        const auto before = component.getState();
        if (! before)
            return product.name + ": no state before";

        if (const auto problem = watchedSetState (component, data, size).problem (size); ! problem.empty())
            return product.name + ": " + problem;

        const auto after = component.getState();
        if (! after)
            return product.name + ": no state after";
        if (*after == *before)
            continue;
        if (const auto problem = vst3StateProblem (*after, product); problem.isNotEmpty())
            return juce::String (product.name) + " took the input and now saves " + problem;
        component.setState (*after);
        if (component.getState() != after)
            return product.name + " does not restore the state it saves";
    }
    return {};
}

juce::String checkLv2State (const void* data, size_t size)
{
    const auto& products = entryProducts();
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    for (size_t i = 0; i < products.size(); ++i)
    {
        const auto& product = products[i];
        auto& instance = *lv2Instances()[i];
        const auto before = instance.save();
        const auto key = stateKeyOf (before);
        if (key.empty())
            return product.name + ": saves no state text";

        const std::map<std::string, Lv2Instance::Value> handed { { key, { Bytes (bytes, bytes + size), atomString } } };
        if (const auto problem = watchedRestore (instance, handed).problem (size); ! problem.empty())
            return product.name + ": " + problem;

        const auto after = instance.save();
        if (after == before)
            continue;
        if (after.size() != 1 || stateKeyOf (after) != key)
            return product.name + " took the input and now saves other values";

        // The product's own text, in the framework's form: decoding it is safe.
        const auto& text = after.at (key).data;
        juce::MemoryBlock block;
        if (! block.fromBase64Encoding (juce::String::fromUTF8 ((const char*) text.data(), (int) text.size())))
            return product.name + " took the input and now saves text that is not the framework's";
        if (const auto problem = meterBlockProblem (block.getData(), block.getSize(), product); problem.isNotEmpty())
            return juce::String (product.name) + " took the input and now saves " + problem;
        instance.restore (after);
        if (instance.save() != after)
            return product.name + " does not restore the state it saves";
    }
    return {};
}
} // namespace

const std::vector<qivrel::FuzzTarget>& entryFuzzTargets()
{
    static const std::vector<qivrel::FuzzTarget> targets = {
        { "vst3_state", checkVst3State, true },
        { "lv2_state", checkLv2State, true },
    };
    return targets;
}
} // namespace qiventry
