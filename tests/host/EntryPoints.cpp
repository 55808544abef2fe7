#include "EntryPoints.h"

#include <cstdlib>

// The interface headers of the framework's copy of the VST3 SDK and of its LV2 headers; none of
// the SDKs' sources is compiled in: the interface IDs are the headers' inline constants.
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace qiventry
{
const char* const atomString = LV2_ATOM__String;
const char* const atomInt = LV2_ATOM__Int;

namespace
{
// The library at this path, loaded once for the whole process.
//
// The state entry points need no display, but a bundle's message thread connects to the X
// display that DISPLAY names whenever an instance is made. Under a display that other tests open,
// reset and close (a shared Xvfb), a connection the server drops makes the X library end the
// process with exit status 1 and no message. Without DISPLAY the framework looks only for a
// desktop's own display (":0.0"), which a test machine has not and a desktop keeps open; so the
// variable is removed before the first bundle is loaded, while no other thread reads it.
void* loadLibrary (const std::string& path)
{
    static std::mutex lock;
    static std::map<std::string, void*> loaded;
    const std::lock_guard<std::mutex> guard (lock);
    static const bool withoutDisplay = ::unsetenv ("DISPLAY") == 0;
    (void) withoutDisplay;
    if (auto it = loaded.find (path); it != loaded.end())
        return it->second;
    void* handle = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        throw std::runtime_error ("cannot load " + path + ": " + ::dlerror());
    loaded[path] = handle;
    return handle;
}

template <typename Function>
Function symbolOf (void* library, const char* name)
{
    return reinterpret_cast<Function> (::dlsym (library, name));
}
} // namespace

//==============================================================================
namespace
{
using namespace Steinberg;

bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

// A host's memory stream. It lives on the caller's stack for one call, so its reference count
// is only kept, never acted on.
class MemoryStream final : public IBStream, public ISizeableStream
{
public:
    // largestRead: the most bytes one read hands over (0: as many as asked for).
    MemoryStream (const void* data, size_t size, bool answersSize, size_t largestRead = 0)
        : bytes (static_cast<const std::uint8_t*> (data), static_cast<const std::uint8_t*> (data) + size),
          sizeable (answersSize),
          readLimit (largestRead)
    {
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameIid (iid, FUnknown_iid) || sameIid (iid, IBStream_iid))
            *obj = static_cast<IBStream*> (this);
        else if (sizeable && sameIid (iid, ISizeableStream_iid))
            *obj = static_cast<ISizeableStream*> (this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        addRef();
        return kResultOk;
    }

    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override { return --references; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
            return kInvalidArgument;
        auto n = std::min (static_cast<size_t> (numBytes), bytes.size() - position);
        if (readLimit > 0)
            n = std::min (n, readLimit);
        if (n > 0)
            std::memcpy (buffer, bytes.data() + position, n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = static_cast<int32> (n);
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
            return kInvalidArgument;
        const auto n = static_cast<size_t> (numBytes);
        if (position + n > bytes.size())
            bytes.resize (position + n);
        if (n > 0)
            std::memcpy (bytes.data() + position, buffer, n);
        position += n;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto size = static_cast<int64> (bytes.size());
        int64 target = 0;
        switch (mode)
        {
            case kIBSeekSet: target = pos; break;
            case kIBSeekCur: target = static_cast<int64> (position) + pos; break;
            case kIBSeekEnd: target = size + pos; break;
            default: return kInvalidArgument;
        }
        if (target < 0 || target > size)
            return kInvalidArgument;
        position = static_cast<size_t> (target);
        if (result != nullptr)
            *result = target;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = static_cast<int64> (position);
        return kResultOk;
    }

    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        size = static_cast<int64> (bytes.size());
        return kResultOk;
    }

    tresult PLUGIN_API setStreamSize (int64 size) override
    {
        if (size < 0)
            return kInvalidArgument;
        bytes.resize (static_cast<size_t> (size));
        position = std::min (position, bytes.size());
        return kResultOk;
    }

    Bytes bytes;

private:
    const bool sizeable;
    const size_t readLimit;
    size_t position = 0;
    uint32 references = 1;
};

// The 16 bytes of a class ID, in the order its hex digits give them.
std::array<char, sizeof (TUID)> classIdFromHex (const std::string& hex)
{
    if (hex.size() != 2 * sizeof (TUID) || hex.find_first_not_of ("0123456789abcdefABCDEF") != std::string::npos)
        throw std::runtime_error ("a class ID has 32 hex digits, not '" + hex + "'");
    std::array<char, sizeof (TUID)> id {};
    for (size_t i = 0; i < id.size(); ++i)
        id[i] = static_cast<char> (std::stoi (hex.substr (2 * i, 2), nullptr, 16));
    return id;
}

// The factory of a VST3 binary, after the module entry that Linux hosts call first.
IPluginFactory* factoryOf (const std::string& binary)
{
    static std::mutex lock;
    static std::map<std::string, IPluginFactory*> factories;
    const std::lock_guard<std::mutex> guard (lock);
    if (auto it = factories.find (binary); it != factories.end())
        return it->second;

    void* library = loadLibrary (binary);
    if (auto moduleEntry = symbolOf<bool (*) (void*)> (library, "ModuleEntry"))
        if (! moduleEntry (library))
            throw std::runtime_error (binary + ": its module entry failed");
    const auto getFactory = symbolOf<IPluginFactory* (*) ()> (library, "GetPluginFactory");
    IPluginFactory* factory = getFactory != nullptr ? getFactory() : nullptr;
    if (factory == nullptr)
        throw std::runtime_error (binary + " has no plug-in factory");
    factories[binary] = factory;
    return factory;
}
} // namespace

struct Vst3Component::Interfaces
{
    Vst::IComponent* component = nullptr;
};

Vst3Component::Vst3Component (const std::string& binary, const std::string& classId)
    : interfaces (std::make_unique<Interfaces>())
{
    auto* factory = factoryOf (binary);
    const auto cid = classIdFromHex (classId);
    void* made = nullptr;
    if (factory->createInstance (cid.data(), Vst::IComponent_iid, &made) != kResultOk || made == nullptr)
        throw std::runtime_error (binary + " makes no component of class " + classId);
    interfaces->component = static_cast<Vst::IComponent*> (made);
    if (interfaces->component->initialize (nullptr) != kResultOk)
    {
        interfaces->component->release();
        throw std::runtime_error (binary + ": the component's initialisation failed");
    }
}

Vst3Component::~Vst3Component()
{
    interfaces->component->terminate();
    interfaces->component->release();
}

std::optional<Bytes> Vst3Component::getState()
{
    MemoryStream stream (nullptr, 0, true);
    if (interfaces->component->getState (&stream) != kResultOk)
        return std::nullopt;
    return std::move (stream.bytes);
}

bool Vst3Component::setState (const void* data, size_t size, Stream kind)
{
    // A stream may hand over fewer bytes than asked for, as one reading a file or a network
    // share in pieces does: seven at a time, a count that divides none of the state's fields.
    MemoryStream stream (data, size, kind != Stream::plain, kind == Stream::inPieces ? 7 : 0);
    return interfaces->component->setState (&stream) == kResultOk;
}

//==============================================================================
struct Lv2Instance::Instance
{
    std::mutex uridLock;
    std::vector<std::string> uris; // URID n is uris[n - 1]

    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> guard (uridLock);
        const auto it = std::find (uris.begin(), uris.end(), uri);
        if (it != uris.end())
            return static_cast<LV2_URID> (it - uris.begin() + 1);
        uris.emplace_back (uri);
        return static_cast<LV2_URID> (uris.size());
    }

    std::string unmap (LV2_URID urid)
    {
        const std::lock_guard<std::mutex> guard (uridLock);
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1] : std::string();
    }

    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Instance*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID urid)
                                  {
                                      // The text lives as long as the instance: URIDs are never forgotten.
                                      auto* self = static_cast<Instance*> (h);
                                      const std::lock_guard<std::mutex> guard (self->uridLock);
                                      return urid >= 1 && urid <= self->uris.size() ? self->uris[urid - 1].c_str() : nullptr;
                                  } };
    const std::int32_t maxBlockLength = 512;
    LV2_Options_Option options[2] {};
    LV2_Feature features[4] {};
    const LV2_Feature* featureList[5] {};

    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    const LV2_State_Interface* state = nullptr;

    // What a save stores and a restore is handed; only used during those calls.
    std::map<std::string, Value> stored;
    const std::map<std::string, Value>* toRetrieve = nullptr;
};

Lv2Instance::Lv2Instance (const std::string& binary, const std::string& uri)
    : instance (std::make_unique<Instance>())
{
    void* library = loadLibrary (binary);
    const auto entry = symbolOf<const LV2_Descriptor* (*) (uint32_t)> (library, "lv2_descriptor");
    if (entry == nullptr)
        throw std::runtime_error (binary + " has no lv2_descriptor");
    for (uint32_t i = 0; instance->descriptor == nullptr; ++i)
    {
        const auto* d = entry (i);
        if (d == nullptr)
            throw std::runtime_error (binary + " describes no plug-in " + uri);
        if (uri == d->URI)
            instance->descriptor = d;
    }

    auto& in = *instance;
    in.options[0] = { LV2_OPTIONS_INSTANCE, 0, in.map (LV2_BUF_SIZE__maxBlockLength), sizeof (in.maxBlockLength),
                      in.map (LV2_ATOM__Int), &in.maxBlockLength };
    in.features[0] = { LV2_URID__map, &in.mapFeature };
    in.features[1] = { LV2_URID__unmap, &in.unmapFeature };
    in.features[2] = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    in.features[3] = { LV2_OPTIONS__options, in.options };
    for (size_t i = 0; i < 4; ++i)
        in.featureList[i] = &in.features[i];

    const auto bundle = binary.substr (0, binary.find_last_of ('/') + 1);
    in.handle = in.descriptor->instantiate (in.descriptor, 48000.0, bundle.c_str(), in.featureList);
    if (in.handle == nullptr)
        throw std::runtime_error (uri + " could not be instantiated");
    if (in.descriptor->extension_data != nullptr)
        in.state = static_cast<const LV2_State_Interface*> (in.descriptor->extension_data (LV2_STATE__interface));
    if (in.state == nullptr || in.state->save == nullptr || in.state->restore == nullptr)
    {
        in.descriptor->cleanup (in.handle);
        throw std::runtime_error (uri + " has no state interface");
    }
}

Lv2Instance::~Lv2Instance()
{
    instance->descriptor->cleanup (instance->handle);
}

std::map<std::string, Lv2Instance::Value> Lv2Instance::save()
{
    instance->stored.clear();
    const auto store = [] (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t) -> LV2_State_Status
    {
        auto* self = static_cast<Instance*> (h);
        const auto* bytes = static_cast<const std::uint8_t*> (value);
        self->stored[self->unmap (key)] = Value { Bytes (bytes, bytes + size), self->unmap (type) };
        return LV2_STATE_SUCCESS;
    };
    if (instance->state->save (instance->handle, store, instance.get(), LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr)
        != LV2_STATE_SUCCESS)
        instance->stored.clear();
    return std::move (instance->stored);
}

int Lv2Instance::restore (const std::map<std::string, Value>& values)
{
    instance->toRetrieve = &values;
    const auto retrieve = [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
    {
        auto* self = static_cast<Instance*> (h);
        const auto it = self->toRetrieve->find (self->unmap (key));
        if (it == self->toRetrieve->end())
            return nullptr;
        static const std::uint8_t nothing = 0; // a value of no bytes is still a value
        *size = it->second.data.size();
        *type = self->map (it->second.type.c_str());
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return it->second.data.empty() ? &nothing : it->second.data.data();
    };
    const auto status = instance->state->restore (instance->handle, retrieve, instance.get(), 0, nullptr);
    instance->toRetrieve = nullptr;
    return static_cast<int> (status);
}
} // namespace qiventry
