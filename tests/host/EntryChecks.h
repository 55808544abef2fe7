#pragma once

// What the entry-point tests and fuzzers check around one call of a bundle's state entry point:
// that nothing escapes it and that it asks for no memory out of proportion to what it was
// handed. Also the products whose bundles this build makes, and the two fuzz checks that hand
// their input to every product's entry points.

#include "EntryPoints.h"
#include "FuzzChecks.h"

#include <string>
#include <vector>

namespace qiventry
{
// One product's built bundles and what a host knows of it.
struct EntryProduct
{
    std::string name;      // "Qiv Brolt"
    std::string folder;    // its seeds' folder in a corpus: the last word of its name, in lower case
    std::string vst3Binary;
    std::string vst3ClassId; // 32 hex digits
    std::string lv2Binary;
    std::string lv2Uri;
    std::string stateTag; // the element of its state chunk
};

// Every product of the build, from the table the build writes (EntryProducts.cpp).
const std::vector<EntryProduct>& entryProducts();

// One call of an entry point, watched.
struct Watched
{
    std::string exception; // what escaped the call, if anything did
    bool reportedSuccess = false;
    unsigned long largestRequest = 0, requestedBytes = 0;

    // Empty when nothing escaped and the memory asked for stays in proportion to the input's
    // size; otherwise what went wrong.
    std::string problem (size_t inputSize) const;
};

Watched watchedSetState (Vst3Component& component, const void* data, size_t size,
                         Vst3Component::Stream stream = Vst3Component::Stream::sizeable);
Watched watchedRestore (Lv2Instance& instance, const std::map<std::string, Lv2Instance::Value>& values);

// The key under which an instance's save stores its state as text (the one value of type
// atom:String); empty when there is none.
std::string stateKeyOf (const std::map<std::string, Lv2Instance::Value>& saved);

// The fuzz checks of the two entry points, for the fuzzers and the regression test:
//   vst3_state  the input as a VST3 component state, handed to every product's setState;
//   lv2_state   the input as the text of an LV2 state, handed to every product's restore.
// After each, the state the product saves is either the one before or one it restores itself
// unchanged, with a meter block its own restore takes.
const std::vector<qivrel::FuzzTarget>& entryFuzzTargets();
} // namespace qiventry
