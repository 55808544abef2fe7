#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

// Per-user settings addressed by registry-style paths such as
//   "HKEY_CURRENT_USER\Software\Qiv-zindrel\QIVBROLT\broltReference"
// where everything up to the last backslash names a key and the rest a string value.
//
// On Windows this is the registry itself. Elsewhere each key is one small text file,
//   $XDG_CONFIG_HOME/Qiv-zindrel/QIVBROLT.settings   (or ~/.config/... without XDG_CONFIG_HOME)
// holding "name=value" lines. Every product of the suite, in any process, reads and writes
// the same files, and the files are the user's: they may be edited by hand, kept in a folder of
// dotfiles or made read-only.
//  - reading: blanks and tabs around names, "=" and values are ignored, names match whatever
//    their case, a UTF-8 byte-order mark at the start and CR LF line endings are read as plain
//    lines, and lines starting with '#' (blanks before it allowed) are comments. A '#' that
//    follows an unescaped blank or tab after the "=" starts a note that runs to the end of the
//    line and is no part of the value. A backslash takes the character after it into the value
//    ("\n" and "\r" stand for line breaks; saves write "\#" for a '#' that would start a note).
//    The first line of a name counts; lines that are not "name=value" or not UTF-8 are passed
//    over;
//  - a save rewrites only the lines of the values it changes, each in its first line and keeping
//    what stands before and after the value (blanks, a note), drops later lines of those names,
//    and appends the values the file lacks. Every other line is kept byte for byte, and so is a
//    byte-order mark; a written file ends its lines with LF, also those that ended in CR LF
//    (only a line whose own text ends in CR is ended with CR LF, so that it reads back the same);
//  - a save that changes no value writes nothing and creates nothing: no lock, no folder, no
//    temporary file, also when the file does not exist yet;
//  - a save that is refused creates nothing either: one to a file locked by its permissions or
//    unusable (both below), one whose result would pass maxFileSize, one with a name or value
//    that fails isValidName or isValidValue, one through a link into a folder that is missing;
//  - otherwise the file is replaced atomically (a temporary file, flushed, given the old file's
//    permissions, then renamed), so a crash mid-write leaves either the old or the new file;
//  - saves take an exclusive lock on a companion ".lock" file and re-read the file under it,
//    so two processes saving different values at once both keep their values. The lock file
//    is opened for writing (an exclusive flock on NFS needs it), or for reading where this user
//    may not write it or the mount is read-only (on a local disk that serves as well). The wait
//    for the lock is bounded (lockWaitMs): when another process keeps it longer, the save fails
//    and changes nothing, and the caller keeps its values for a later save. While that lock
//    file stays taken, later saves of this process wait only stuckLockWaitMs for it: enough
//    for another meter's save, so closing many meters adds one full wait per stuck file. A
//    lock file made anew (another inode) gets the full wait again;
//  - where the file system cannot lock (flock fails with ENOLCK, EOPNOTSUPP, ENOTSUP or
//    EINVAL, or with EBADF on a lock file that could only be opened for reading, as on NFS),
//    a save goes ahead without the lock: the atomic replacement still never tears the file,
//    and only two saves of two processes at the same instant can race, the later one winning;
//  - a lock path that is not a regular file (a folder, a named pipe, a device, also through a
//    link) is never opened or replaced, and a save to that key fails at once, creating nothing;
//  - a missing file reads as missing values and a save creates it (and the store's folder);
//    a garbled file reads as the values of its lines that can be read, and a save writes its
//    values into it, keeping the other lines;
//  - a settings file that is a link is written through: the file it points at is replaced,
//    the link stays;
//  - a file without any write permission is read but never written: that is how a user locks
//    the settings;
//  - anything else at a file's path (a folder, a named pipe, a device, a file this user may
//    not read, a looping link, a file larger than maxFileSize) reads as missing values and is
//    never replaced: saves to that key fail until the user sorts it out.
//
// All of this does file I/O, except parse, isValidName, isValidValue and merge: call it from
// the message thread, never from the audio thread.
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
    // A settings file larger than this is not read and never written (the meters' own files
    // hold a few hundred bytes); a save that would make a file larger fails.
    constexpr size_t maxFileSize = 1 << 20;

    // How long a save waits for another process's lock before it gives up, in milliseconds.
    constexpr int lockWaitMs = 2000;

    // How long a save waits for a lock file on which an earlier save of this process gave up,
    // while it is still the same file: far longer than any save holds the lock, so a save that
    // meets another meter's brief hold still lands, yet short beside lockWaitMs.
    constexpr int stuckLockWaitMs = 500;

    // The file that holds a key, or an invalid File when the path cannot name one.
    juce::File fileForKey (const juce::String& keyPath);

    // Parses the text of a key's file into its values (the first line of a name counts).
    // Exposed for tests and fuzzing; never throws, whatever the bytes.
    juce::StringPairArray parse (const void* data, size_t size);

    // Whether a name can stand in a line of a key's file and be read back as itself: not empty,
    // no "=" or line break, no '#', blank or tab at its start, no blank or tab at its end, no
    // byte-order mark at its start, valid UTF-8. Saves refuse other names.
    bool isValidName (const juce::String& name);

    // Whether a value can be written and read back as itself: UTF-8 as the reader takes it
    // (whole sequences, no lead byte 0xc0, 0xc1 or above 0xf4, no zero byte). Saves refuse other
    // values rather than write a line that every reader passes over.
    bool isValidValue (const juce::String& value);

    // What a save makes of a key's file: given the file's text and the values to set (with the
    // previous texts as for setValues, or nullptr to write every value that differs), the text
    // to write, or nothing when the file already holds them. Every name must pass isValidName
    // and every value isValidValue.
    // No I/O: the save runs it on what it read under the lock; exposed for tests and fuzzing.
    std::optional<std::string> merge (const std::string& fileText, const juce::StringPairArray& namesAndValues,
                                      const juce::StringPairArray* previous);

    // Forgets which lock files this process found stuck, so the next save waits the full
    // lockWaitMs for each. For tests, whose cases must not depend on the ones before.
    void forgetStuckLocks();

    // The call a save makes to take a lock file's lock, flock (fd, LOCK_EX | LOCK_NB): ::flock
    // unless this sets another (nullptr sets ::flock again). For tests, which put in one that
    // fails as flock fails on NFS or on a mount without locking.
    using LockCall = int (*) (int fd, int operation);
    void setLockCall (LockCall call);
   #endif
}
