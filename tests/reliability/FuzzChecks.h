#pragma once

// The checks behind the fuzz targets. Each takes one input and returns a description of what
// went wrong (empty when all is well); the fuzzers abort on a non-empty answer, and the test
// suite runs the seed corpora and every input a fuzzer ever crashed on through the same checks.
// Crashes and sanitizer reports inside a check are, of course, failures too.
//
// The settings check writes the products' settings files: run it with XDG_CONFIG_HOME pointing
// at a private folder.

#include <juce_core/juce_core.h>

#include <vector>

namespace qivrel
{
// A host's state chunk, handed to setStateInformation of every product.
juce::String checkStateChunk (const void* data, size_t size);

// The text of a settings file, parsed by the store.
juce::String checkStoreParse (const void* data, size_t size);

// A settings file's text and values to save into it, merged as a save merges them (no files):
// the text up to the last zero byte, then lines "name=value" (a value to save) and "~name=value"
// (its previous text); a byte 0x01 in either stands for a line break.
juce::String checkStoreMerge (const void* data, size_t size);

// The text of a settings file, as every product's settings file, then loaded.
juce::String checkSettingsLoad (const void* data, size_t size);

struct FuzzTarget
{
    const char* name; // the folder of its corpus and regressions
    juce::String (*check) (const void*, size_t);

    // Whether every product keeps seeds of its own in a subfolder of the corpus (see
    // productFolder): a fuzzer that has never seen a product's own chunk starts blind to it.
    bool seedsPerProduct;
};

struct Product;

// The subfolder of a corpus that holds a product's own seeds: the last word of its name in
// lower case ("Qiv Brolt": brolt). Every input of a corpus, in any folder, goes to every product.
juce::String productFolder (const Product& product);

const std::vector<FuzzTarget>& fuzzTargets();
} // namespace qivrel
