#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Per-user settings addressed by registry-style paths such as
//   "HKEY_CURRENT_USER\Software\Qiv-zindrel\QIVBROLT\broltReference"
// where everything up to the last backslash names a key and the rest a string value.
//
// On Windows this is the registry itself. Elsewhere each key is one small text file,
//   $XDG_CONFIG_HOME/Qiv-zindrel/QIVBROLT.settings   (or ~/.config/... without XDG_CONFIG_HOME)
// holding "name=value" lines. Every product of the suite, in any process, reads and writes
// the same files:
//  - a save replaces the file atomically (a temporary file, flushed, then renamed), so a crash
//    mid-write leaves either the old or the new file, never a torn one;
//  - saves take an exclusive lock on a companion ".lock" file and re-read the file under it,
//    so two processes saving different values at once both keep their values;
//  - lines the store does not understand, and values it was not asked to change, are kept;
//  - a missing or garbled file simply reads as missing values, and a save rewrites it;
//  - a settings file that is a link is written through: the file it points at is replaced,
//    the link stays;
//  - anything else at a file's path (a folder, a named pipe, a device, a file this user may
//    not read, a looping link) reads as missing values and is never replaced: saves to that
//    key fail until the user sorts it out.
//
// All of this does file I/O: call it from the message thread, never from the audio thread.
namespace SettingsStore
{
    // Where the suite keeps the location of its user manual (read by every product).
    inline const char* const manualPathValue = "HKEY_CURRENT_USER\\Software\\Qiv-zindrel\\QIVSUITE\\manualpath";

    // The value at the path, or nothing when the key, the file or the value is missing.
    std::optional<juce::String> getValue (const juce::String& path);

    // The value at the path, or the given default when it is missing.
    juce::String getValue (const juce::String& path, const juce::String& defaultValue);

    // The values of the given names under one key, from a single read of the key, so that they
    // are consistent with each other even while another process saves; missing names are left
    // out.
    juce::StringPairArray getValues (const juce::String& keyPath, const juce::StringArray& names);

    // Writes one value; returns false when it could not be stored (the caller carries on).
    bool setValue (const juce::String& path, const juce::String& value);

    // Writes several values of one key in a single locked replacement of its file.
    bool setValues (const juce::String& keyPath, const juce::StringPairArray& namesAndValues);

    // Writes several values of one key, keeping what other processes saved meanwhile. previous
    // holds, for the same names, the texts this process last read or wrote. A value whose text
    // equals its previous text was not changed here: when the file holds a text for that name
    // (perhaps saved by another process since), that text is kept. Changed values, values the
    // file lacks and names missing from previous are written as given.
    bool setValues (const juce::String& keyPath, const juce::StringPairArray& namesAndValues,
                    const juce::StringPairArray& previous);

   #if ! JUCE_WINDOWS
    // The file that holds a key, or an invalid File when the path cannot name one.
    juce::File fileForKey (const juce::String& keyPath);

    // Parses the text of a key's file into its values (first occurrence of a name wins).
    // Exposed for tests and fuzzing; never throws, whatever the bytes.
    juce::StringPairArray parse (const void* data, size_t size);
   #endif
}
