#pragma once

// States crafted to make the framework's readers work out of proportion to their size, for the
// entry-point tests, the fuzzers' seeds and the damaged Ardour session. Each is the framework's
// private section of a VST3 component state (a tree named "JUCEPrivateData", stored in the
// framework's binary form), well formed as far as it goes.

#include <cstdint>
#include <vector>

namespace qivrel
{
using StateBytes = std::vector<std::uint8_t>;

// A "Bypass" property of 254 one-element arrays nested in each other, and in the innermost an
// array of `promisingArrays` arrays, each promising as many elements as there are bytes after
// it. A reader that reads nothing past its depth limit finds every promise kept.
StateBytes privateSectionOfPromisingArrays (int promisingArrays);

// Trees nested `levels` deep under the section's tree, each promising a child for every byte
// after it, then `padding` zero bytes. A reader that sets room aside for each promise asks for
// eight bytes a promised child, at every level, before any child is read.
StateBytes privateSectionOfPromisingTrees (int levels, int padding);

// A "Bypass" property of arrays nested `levels` deep, each promising an element for every byte
// after it, then `padding` zero bytes (each an empty value). A reader that goes on reading
// promised elements from a stream that has ended makes every array above the innermost as long
// as its promise.
StateBytes privateSectionOfPromisingNestedArrays (int levels, int padding);

// A tree of `names` properties of distinct names (each a false value), as the framework's
// writer stores them. A reader that looks each name up among the others works in the square of
// their number.
StateBytes privateSectionOfManyNames (int names);

// A whole component state: the meter block, the zero written before the private section, the
// section, its size and the tree's name.
StateBytes vst3StateAround (const StateBytes& meterBlock, const StateBytes& privateSection);
} // namespace qivrel
