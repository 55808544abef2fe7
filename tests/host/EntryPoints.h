#pragma once

// A built bundle's state entry points, driven as a host drives them: the VST3 component's
// setState and getState with a memory stream of the host's, and the LV2 state interface's
// save and restore with the host's store and retrieve callbacks. Nothing of the framework's
// hosting code sits in between, so what reaches the plug-in is exactly the bytes given here.
//
// A loaded binary stays loaded for the rest of the process, as in most hosts.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qiventry
{
using Bytes = std::vector<std::uint8_t>;

//==============================================================================
// One VST3 component of a bundle, created by its class ID through the bundle's factory and
// initialised (no edit controller, no processing).
class Vst3Component
{
public:
    // The stream a host hands to setState: one that also tells its size (the way most hosts
    // pass a project's data), the same handing over a few bytes at each read, or one that only
    // reads.
    enum class Stream
    {
        sizeable,
        inPieces,
        plain
    };

    // binary: the bundle's shared library; classId: 32 hex digits. Throws std::runtime_error
    // when the binary, its factory or the class cannot be had.
    Vst3Component (const std::string& binary, const std::string& classId);
    ~Vst3Component();

    Vst3Component (const Vst3Component&) = delete;
    Vst3Component& operator= (const Vst3Component&) = delete;

    // getState into an empty memory stream; nullopt when the component reports a failure.
    std::optional<Bytes> getState();

    // setState with a stream that holds these bytes; true when the component reports success.
    bool setState (const void* data, size_t size, Stream stream = Stream::sizeable);
    bool setState (const Bytes& data, Stream stream = Stream::sizeable) { return setState (data.data(), data.size(), stream); }

private:
    struct Interfaces;
    std::unique_ptr<Interfaces> interfaces;
};

//==============================================================================
// One LV2 instance of a bundle, instantiated with the features the framework's wrapper asks for
// (URID map, bounded block length and the maximum block length as an option).
class Lv2Instance
{
public:
    // A value as the plug-in stores it or as a host hands it back.
    struct Value
    {
        Bytes data;
        std::string type; // URI of its type (an atom type)
    };

    // binary: the bundle's shared library; uri: the plug-in's URI. Throws std::runtime_error
    // when the binary, its descriptor, the instance or its state interface cannot be had.
    Lv2Instance (const std::string& binary, const std::string& uri);
    ~Lv2Instance();

    Lv2Instance (const Lv2Instance&) = delete;
    Lv2Instance& operator= (const Lv2Instance&) = delete;

    // Everything the plug-in's save stores, by key URI; empty when the save reports a failure.
    std::map<std::string, Value> save();

    // The plug-in's restore, handed these values by key URI (any other key it asks for is
    // missing); returns the restore's status (0: success).
    int restore (const std::map<std::string, Value>& values);

private:
    struct Instance;
    std::unique_ptr<Instance> instance;
};

inline bool operator== (const Lv2Instance::Value& a, const Lv2Instance::Value& b) { return a.data == b.data && a.type == b.type; }
inline bool operator!= (const Lv2Instance::Value& a, const Lv2Instance::Value& b) { return ! (a == b); }

// The URIs of the atom types of text and of a 32-bit integer.
extern const char* const atomString;
extern const char* const atomInt;
} // namespace qiventry
