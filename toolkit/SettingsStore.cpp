#include "SettingsStore.h"

#if JUCE_WINDOWS

namespace SettingsStore
{
std::optional<juce::String> getValue (const juce::String& path)
{
    if (! juce::WindowsRegistry::valueExists (path))
        return std::nullopt;
    return juce::WindowsRegistry::getValue (path);
}

juce::String getValue (const juce::String& path, const juce::String& defaultValue)
{
    return juce::WindowsRegistry::getValue (path, defaultValue);
}

juce::StringPairArray getValues (const juce::String& keyPath, const juce::StringArray& names)
{
    juce::StringPairArray values;
    for (auto& name : names)
        if (auto value = getValue (keyPath + "\\" + name))
            values.set (name, *value);
    return values;
}

bool setValue (const juce::String& path, const juce::String& value)
{
    return juce::WindowsRegistry::setValue (path, value);
}

bool setValues (const juce::String& keyPath, const juce::StringPairArray& namesAndValues)
{
    bool ok = true;
    for (auto& name : namesAndValues.getAllKeys())
        ok = juce::WindowsRegistry::setValue (keyPath + "\\" + name, namesAndValues[name]) && ok;
    return ok;
}

bool setValues (const juce::String& keyPath, const juce::StringPairArray& namesAndValues,
                const juce::StringPairArray& previous)
{
    // The registry has no lock over several values: another process may still save between
    // our check and our write, but a value we did not change no longer undoes its saves.
    bool ok = true;
    for (auto& name : namesAndValues.getAllKeys())
    {
        const auto path = keyPath + "\\" + name;
        const auto& value = namesAndValues[name];
        if (previous.containsKey (name) && previous[name] == value && juce::WindowsRegistry::valueExists (path))
            continue;
        ok = juce::WindowsRegistry::setValue (path, value) && ok;
    }
    return ok;
}
} // namespace SettingsStore

#else

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <mutex>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
const juce::String rootPrefix ("HKEY_CURRENT_USER\\Software\\");
const std::string byteOrderMark ("\xef\xbb\xbf");

bool isValidUtf8 (const std::string& s)
{
    size_t i = 0;
    const size_t n = s.size();
    while (i < n)
    {
        const auto c = static_cast<unsigned char> (s[i]);
        size_t extra = 0;
        if (c == 0)
            return false;
        if (c < 0x80)
            extra = 0;
        else if ((c & 0xe0) == 0xc0 && c >= 0xc2)
            extra = 1;
        else if ((c & 0xf0) == 0xe0)
            extra = 2;
        else if ((c & 0xf8) == 0xf0 && c <= 0xf4)
            extra = 3;
        else
            return false;

        if (extra > 0 && i + extra >= n)
            return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char> (s[i + k]) & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

juce::String fromUtf8 (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }

bool isBlank (char c) { return c == ' ' || c == '\t'; }

// Blanks and tabs at either end of a value are written escaped, so that the reader, which
// drops unescaped ones around a value (as people write "name = value"), gives them back. So is
// a '#' at the start of a value or after a blank or tab in it, which the reader would otherwise
// take for the start of a note after the value.
std::string escape (const juce::String& value)
{
    const auto text = value.toStdString();
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        switch (c)
        {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if ((isBlank (c) && (i == 0 || i + 1 == text.size())) || (c == '#' && (i == 0 || isBlank (text[i - 1]))))
                    out += '\\';
                out += c;
                break;
        }
    }
    return out;
}

// The value written between two positions of a line, unescaped.
std::string unescape (const std::string& text, size_t from, size_t to)
{
    std::string out;
    for (size_t i = from; i < to; ++i)
    {
        if (text[i] == '\\' && i + 1 < to)
        {
            const char next = text[++i];
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        }
        else
        {
            out += text[i];
        }
    }
    return out;
}

// A file's text as lines (without their "\n" or "\r\n" endings), and whether it starts with a
// UTF-8 byte-order mark, which a save keeps.
struct Lines
{
    bool byteOrderMark = false;
    std::vector<std::string> lines;
};

Lines splitLines (const char* data, size_t size)
{
    Lines result;
    size_t start = 0;
    if (size >= byteOrderMark.size() && std::string (data, byteOrderMark.size()) == byteOrderMark)
    {
        result.byteOrderMark = true;
        start = byteOrderMark.size();
    }

    for (size_t i = start; i < size; ++i)
    {
        if (data[i] != '\n')
            continue;
        const bool crlf = i > start && data[i - 1] == '\r';
        result.lines.emplace_back (data + start, i - start - (crlf ? 1 : 0));
        start = i + 1;
    }
    if (start < size)
        result.lines.emplace_back (data + start, size - start);
    return result;
}

// The text a save writes: every line ends in "\n", except that a line whose own text ends in
// "\r" ends in "\r\n": followed by "\n" alone, its "\r" would be read as part of the ending.
std::string joinLines (const Lines& lines)
{
    std::string text (lines.byteOrderMark ? byteOrderMark : std::string());
    for (auto& line : lines.lines)
    {
        text += line;
        text += ! line.empty() && line.back() == '\r' ? "\r\n" : "\n";
    }
    return text;
}

// Where an entry line keeps its name and value. Blanks and tabs before and after the name and
// before the value are not part of either; a line whose first character after blanks is '#'
// is a comment. The value ends at its last character that is not an unescaped blank or tab,
// and before a '#' that follows an unescaped blank or tab (those right after "=" included):
// what follows the value is the line's tail (blanks, a note), which a save keeps. A backslash
// takes the character after it into the value, so an escaped '#' or blank never ends it.
struct Entry
{
    std::string name;
    size_t valueStart = 0;
    size_t valueEnd = 0;
};

std::optional<Entry> entryOf (const std::string& line)
{
    size_t begin = 0;
    while (begin < line.size() && isBlank (line[begin]))
        ++begin;
    if (begin == line.size() || line[begin] == '#')
        return std::nullopt;

    const auto eq = line.find ('=', begin);
    if (eq == std::string::npos)
        return std::nullopt;
    auto end = eq;
    while (end > begin && isBlank (line[end - 1]))
        --end;
    if (end == begin)
        return std::nullopt;

    auto valueStart = eq + 1;
    while (valueStart < line.size() && isBlank (line[valueStart]))
        ++valueStart;

    auto valueEnd = valueStart;
    bool afterBlank = valueStart > eq + 1;
    for (auto i = valueStart; i < line.size(); ++i)
    {
        if (line[i] == '\\' && i + 1 < line.size())
        {
            ++i;
            valueEnd = i + 1;
            afterBlank = false;
            continue;
        }
        if (line[i] == '#' && afterBlank)
            break;
        afterBlank = isBlank (line[i]);
        if (! afterBlank)
            valueEnd = i + 1;
    }
    return Entry { line.substr (begin, end - begin), valueStart, valueEnd };
}

// An entry line with another value, keeping what stands before and after the old one. A note
// that followed an empty value directly (after the blanks behind "=") gets a blank before it,
// so that it stays a note after a new value.
std::string withValue (const std::string& line, const Entry& entry, const juce::String& value)
{
    const auto text = escape (value);
    const auto tail = line.substr (entry.valueEnd);
    const bool blankBeforeNote = ! text.empty() && ! tail.empty() && tail[0] == '#';
    return line.substr (0, entry.valueStart) + text + (blankBeforeNote ? " " : "") + tail;
}

// Names match whatever their case, as juce::String::equalsIgnoreCase matches them: character by
// character in capitals. Two names match exactly when their capitals are the same text, so the
// capitals serve as the key under which a name is looked up in a hash table. A file may hold
// many thousands of names (up to maxFileSize), and looking each up in a list would take time in
// the square of their number.
juce::String matchKey (const juce::String& name) { return name.toUpperCase(); }

// A file's values in the order of their first lines, and where each name stands among them.
struct Values
{
    std::vector<std::pair<juce::String, juce::String>> pairs;
    std::unordered_map<juce::String, size_t> positions; // matchKey of a name -> its pair

    const juce::String* find (const juce::String& name) const
    {
        const auto it = positions.find (matchKey (name));
        return it != positions.end() ? &pairs[it->second].second : nullptr;
    }
};

Values valuesOf (const Lines& lines)
{
    Values values;
    values.pairs.reserve (lines.lines.size());
    values.positions.reserve (lines.lines.size());
    for (auto& line : lines.lines)
    {
        const auto entry = entryOf (line);
        if (! entry || ! isValidUtf8 (line))
            continue;
        auto name = fromUtf8 (entry->name);
        auto key = matchKey (name);
        if (values.positions.count (key) != 0)
            continue; // the first line of a name is the one that counts
        const auto value = unescape (line, entry->valueStart, entry->valueEnd);
        if (! isValidUtf8 (value))
            continue;
        values.positions.emplace (std::move (key), values.pairs.size());
        values.pairs.emplace_back (std::move (name), fromUtf8 (value));
    }
    return values;
}

} // namespace

// The pure half of the store: the text of a key's file, and what a save makes of it.
namespace SettingsStore
{
juce::StringPairArray parse (const void* data, size_t size)
{
    // The names are distinct already, so they go straight into the result's two arrays (the
    // result is no const object, so writing to them is sound): set() would search the keys
    // before adding each name, in time in the square of their number.
    juce::StringPairArray result;
    auto& names = const_cast<juce::StringArray&> (result.getAllKeys());
    auto& texts = const_cast<juce::StringArray&> (result.getAllValues());
    const auto values = valuesOf (splitLines (static_cast<const char*> (data), size));
    names.ensureStorageAllocated ((int) values.pairs.size());
    texts.ensureStorageAllocated ((int) values.pairs.size());
    for (auto& [name, text] : values.pairs)
    {
        names.add (name);
        texts.add (text);
    }
    return result;
}

bool isValidName (const juce::String& name)
{
    return name.isNotEmpty() && ! name.containsAnyOf ("=\n\r") && ! name.startsWithChar ('#')
           && ! juce::String (" \t").containsChar (name[0]) && ! juce::String (" \t").containsChar (name.getLastCharacter())
           && ! name.startsWith (fromUtf8 (byteOrderMark)) && isValidUtf8 (name.toStdString());
}

bool isValidValue (const juce::String& value)
{
    return isValidUtf8 (value.toStdString());
}

// With previous values (the texts this process last read or wrote), a value equal to its
// previous text was not changed here, so the file's present text of it, perhaps saved meanwhile
// by another process, is kept. A value the file holds is changed in the first line of its name
// (names match as the reader matches them, whatever their case), and later lines of that name,
// which no reader looks at, are dropped; a value the file lacks is appended.
std::optional<std::string> merge (const std::string& fileText, const juce::StringPairArray& namesAndValues,
                                  const juce::StringPairArray* previous)
{
    auto lines = splitLines (fileText.data(), fileText.size());
    const auto current = valuesOf (lines);

    std::unordered_map<juce::String, juce::String> previousTexts; // by matchKey; the first of a name
    if (previous != nullptr)
        for (int i = 0; i < previous->size(); ++i)
            previousTexts.emplace (matchKey (previous->getAllKeys()[i]), previous->getAllValues()[i]);

    // The values to write, in the order given. Should the given names hold one name twice (in
    // different case), the later text wins and the name is written as the first one spells it.
    struct Change
    {
        juce::String name, value;
        bool placed = false;
    };
    std::vector<Change> changes;
    std::unordered_map<juce::String, size_t> changeOf; // by matchKey
    for (int i = 0; i < namesAndValues.size(); ++i)
    {
        const auto& name = namesAndValues.getAllKeys()[i];
        const auto& value = namesAndValues.getAllValues()[i];
        const auto key = matchKey (name);
        if (const auto* inFile = current.find (name))
        {
            const auto before = previousTexts.find (key);
            if (*inFile == value || (before != previousTexts.end() && before->second == value))
                continue;
        }
        if (const auto [it, isNew] = changeOf.emplace (key, changes.size()); isNew)
            changes.push_back ({ name, value });
        else
            changes[it->second].value = value;
    }
    if (changes.empty())
        return std::nullopt;

    // One pass over the lines, so that a save takes time in proportion to the file's size.
    std::vector<std::string> kept;
    kept.reserve (lines.lines.size() + changes.size());
    for (auto& line : lines.lines)
    {
        if (const auto entry = entryOf (line); entry && isValidUtf8 (line))
        {
            if (const auto it = changeOf.find (matchKey (fromUtf8 (entry->name))); it != changeOf.end())
            {
                auto& change = changes[it->second];
                if (change.placed)
                    continue;
                line = withValue (line, *entry, change.value);
                change.placed = true;
            }
        }
        kept.push_back (std::move (line));
    }
    for (auto& change : changes)
        if (! change.placed)
            kept.push_back (change.name.toStdString() + "=" + escape (change.value));

    lines.lines = std::move (kept);
    return joinLines (lines);
}
} // namespace SettingsStore

// The other half: finding, reading, locking and replacing the files.
namespace
{
// What reading a key's file found.
struct FileContent
{
    enum class State
    {
        missing, // nothing at the path (or a link to nothing): a save may create the file
        read,    // text of a regular file, possibly garbled: a save may replace it
        unusable // something we must not replace: not a regular file, not readable, too large
    };
    State state = State::missing;
    std::string text;
    mode_t mode = 0; // the permissions of a file read
};

// Reads a whole file. Only a regular file is read: a named pipe without a writer would block
// the open (hence O_NONBLOCK) and a read of it would wait for data, and a folder or a device is
// no settings file either. Links are followed, so a file linked in from elsewhere reads normally.
FileContent readFile (const std::string& path)
{
    FileContent result;
    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        // Only a file that is not there may be written afresh; a file we may not read, a looping
        // link or a failing disk still holds the user's settings.
        result.state = errno == ENOENT ? FileContent::State::missing : FileContent::State::unusable;
        return result;
    }

    // A file beyond the limit is not read at all, so no file can make a read slow or take much
    // memory; it is left alone like a file we may not read.
    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size > (off_t) SettingsStore::maxFileSize)
    {
        ::close (fd);
        result.state = FileContent::State::unusable;
        return result;
    }

    result.state = FileContent::State::read;
    result.mode = info.st_mode & 07777;
    char buffer[4096];
    for (;;)
    {
        const auto got = ::read (fd, buffer, sizeof (buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || result.text.size() + (size_t) got > SettingsStore::maxFileSize)
        {
            // A read error, or a file that grew past the limit while we read it.
            result.state = FileContent::State::unusable;
            result.text.clear();
            break;
        }
        if (got == 0)
            break;
        result.text.append (buffer, (size_t) got);
    }
    ::close (fd);
    return result;
}

std::string folderOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos ? std::string (".") : slash == 0 ? std::string ("/") : path.substr (0, slash);
}

// The file a save must replace: the path itself, or the end of a chain of links at it, so that
// a settings file linked in from elsewhere (a folder of dotfiles) keeps receiving the changes
// instead of the link being replaced by a plain file. The end may not exist yet (a dangling
// link). Nothing when the chain loops or cannot be followed.
std::optional<std::string> fileToReplace (std::string path)
{
    for (int hops = 0; hops < 40; ++hops) // the kernel's own limit on links in one lookup
    {
        struct stat info {};
        if (::lstat (path.c_str(), &info) != 0)
            return errno == ENOENT ? std::optional<std::string> (path) : std::nullopt;
        if (! S_ISLNK (info.st_mode))
            return path;

        std::vector<char> target ((size_t) PATH_MAX + 1);
        const auto length = ::readlink (path.c_str(), target.data(), target.size());
        if (length <= 0 || (size_t) length >= target.size())
            return std::nullopt;
        std::string next (target.data(), (size_t) length);

        // A relative link is relative to the folder holding the link. Joining the names
        // unnormalised lets the kernel resolve any ".." the way it resolves the link itself.
        path = next[0] == '/' ? next : folderOf (path) + "/" + next;
        if (path.back() == '/')
            return std::nullopt; // names a folder, never a file we could write
    }
    return std::nullopt;
}

bool writeAll (int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        const auto n = ::write (fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t) n;
    }
    return true;
}

bool splitPath (const juce::String& path, juce::String& keyPath, juce::String& name)
{
    const int lastSlash = path.lastIndexOfChar ('\\');
    if (lastSlash <= 0)
        return false;
    keyPath = path.substring (0, lastSlash);
    name = path.substring (lastSlash + 1);
    return SettingsStore::isValidName (name);
}

juce::File configHome()
{
    // Relative XDG_CONFIG_HOME values are to be ignored, as the base directory rules say.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    if (juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);

    const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    if (juce::File::isAbsolutePath (home))
        return juce::File (home).getChildFile (".config");

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
}

// Lock files on which a save of this process gave up, each with the file it was then. While
// the same file stays taken, a save waits for it only stuckLockWaitMs: closing many meters then
// adds up to one full wait per stuck file, yet a save that meets another meter's hold (any hold
// shorter than that wait) still lands, as it would with a fresh wait. The file is told by its
// device and inode: a lock file removed and made anew is another lock, and gets a full wait
// again.
struct LockFileId
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator== (const LockFileId& o) const { return device == o.device && inode == o.inode; }
};

std::mutex stuckLocksMutex;
std::map<std::string, LockFileId> stuckLocks;

// The call that takes a lock file's lock: ::flock unless a test has put in another.
std::atomic<SettingsStore::LockCall> lockCall { nullptr };

int takeLock (int fd, int operation)
{
    const auto call = lockCall.load();
    return call != nullptr ? call (fd, operation) : ::flock (fd, operation);
}

// Whether a failed flock says that this file system cannot lock this file at all, rather than
// that another process holds the lock or that something went wrong: no lock manager to reach
// (ENOLCK, NFS), no flock on the file system (EOPNOTSUPP, ENOTSUP, EINVAL), or EBADF where the
// lock file could only be opened for reading (Linux's NFS client emulates flock with byte-range
// locks, and an exclusive one needs a descriptor open for writing).
bool cannotLockHere (int error, bool openedReadOnly)
{
    switch (error)
    {
        case ENOLCK:
        case EOPNOTSUPP:
       #if ENOTSUP != EOPNOTSUPP
        case ENOTSUP:
       #endif
        case EINVAL:
            return true;
        case EBADF:
            return openedReadOnly;
        default:
            return false;
    }
}

// Takes an exclusive inter-process lock on a key's companion lock file and holds it while it
// lives. The wait for another process's lock is bounded: a lock kept by a hung process or a
// backup tool makes the save fail rather than hang the thread that saves (a host closing a
// plug-in, say).
class FileLock
{
public:
    enum class Outcome
    {
        held,        // the lock is ours until this object goes
        unavailable, // the file system cannot lock the file: the save goes ahead without a lock
        refused      // another process kept it past the wait, the lock path is not a regular
                     // file, the lock file could not be opened, or flock failed otherwise:
                     // the save is given up
    };

    explicit FileLock (const juce::File& lockFile)
    {
        const auto path = lockFile.getFullPathName().toStdString();

        // Something at the lock path that is not a regular file (a folder, a named pipe, a
        // device, also behind a link) is the user's, like such a thing at a settings file's
        // place: it is never opened (opening a pipe would wake a process waiting to read it),
        // never replaced, and the save is given up at once.
        struct stat info {};
        if (::stat (path.c_str(), &info) == 0 && ! S_ISREG (info.st_mode))
            return;

        // Opened for writing where this user may: an exclusive flock on NFS needs it. A lock
        // file this user may not write (left read-only, made by a session run as root) or one
        // on a read-only mount is opened for reading, which serves flock on a local disk (on
        // NFS flock then fails with EBADF, and the save goes ahead without the lock).
        // O_NONBLOCK: a named pipe put at the path since the check above must not block the open.
        bool readOnly = false;
        fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
        if (fd < 0 && (errno == EACCES || errno == EROFS))
        {
            readOnly = true;
            fd = ::open (path.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
        }
        if (fd < 0 || ::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        {
            release();
            return;
        }
        const LockFileId id { info.st_dev, info.st_ino };

        int waitMs = SettingsStore::lockWaitMs;
        {
            const std::lock_guard<std::mutex> guard (stuckLocksMutex);
            if (const auto stuck = stuckLocks.find (path); stuck != stuckLocks.end())
            {
                if (stuck->second == id)
                    waitMs = SettingsStore::stuckLockWaitMs;
                else
                    stuckLocks.erase (stuck);
            }
        }

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (waitMs);
        auto pause = std::chrono::milliseconds (1);
        for (;;)
        {
            if (takeLock (fd, LOCK_EX | LOCK_NB) == 0)
                break;
            if (errno == EINTR)
                continue;
            if (cannotLockHere (errno, readOnly))
            {
                release();
                outcome = Outcome::unavailable;
                return;
            }
            const bool busy = errno == EWOULDBLOCK;
            if (! busy || std::chrono::steady_clock::now() >= deadline)
            {
                release();
                if (busy)
                {
                    const std::lock_guard<std::mutex> guard (stuckLocksMutex);
                    stuckLocks[path] = id;
                }
                return;
            }
            std::this_thread::sleep_for (pause);
            pause = std::min (pause * 2, std::chrono::milliseconds (20));
        }

        outcome = Outcome::held;
        const std::lock_guard<std::mutex> guard (stuckLocksMutex);
        stuckLocks.erase (path);
    }

    ~FileLock() { release(); } // closing drops the lock

    Outcome result() const { return outcome; }

private:
    void release()
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }

    int fd = -1;
    Outcome outcome = Outcome::refused;
    JUCE_DECLARE_NON_COPYABLE (FileLock)
};

bool mayWrite (const std::string& path, const FileContent& content)
{
    if (content.state != FileContent::State::read)
        return content.state == FileContent::State::missing;
    // Taking every write permission away locks a file, also for a user who could write it all
    // the same (root).
    return (content.mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access (path.c_str(), W_OK) == 0;
}

bool isFolder (const std::string& path)
{
    struct stat info {};
    return ::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
}

// What a save would do to a key's file as it is at this moment.
struct SavePlan
{
    enum class Step
    {
        refuse,      // the file must not or cannot be written: the save fails
        nothingToDo, // the file holds the values already (or there are none to write)
        write        // text replaces target
    };
    Step step = Step::refuse;
    std::string target;
    FileContent content;
    std::string text;
};

SavePlan planSave (const std::string& path, const juce::StringPairArray& namesAndValues, const juce::StringPairArray* previous)
{
    SavePlan plan;
    const auto target = fileToReplace (path);
    if (! target)
        return plan;
    plan.target = *target;

    // Whatever cannot be read is left exactly as it is rather than replaced by our values alone.
    plan.content = readFile (*target);
    if (plan.content.state == FileContent::State::unusable)
        return plan;

    auto text = SettingsStore::merge (plan.content.text, namesAndValues, previous);
    if (! text)
    {
        plan.step = SavePlan::Step::nothingToDo;
        return plan;
    }
    if (! mayWrite (*target, plan.content) || text->size() > SettingsStore::maxFileSize)
        return plan;
    plan.text = std::move (*text);
    plan.step = SavePlan::Step::write;
    return plan;
}

// Sets the given values in a key's file. The file is replaced only when its text changes, and
// then in one step: a temporary file beside it, flushed, given the file's permissions and
// renamed over it.
bool save (const juce::String& keyPath, const juce::StringPairArray& namesAndValues, const juce::StringPairArray* previous)
{
    const auto file = SettingsStore::fileForKey (keyPath);
    if (file == juce::File())
        return false;

    for (int i = 0; i < namesAndValues.size(); ++i)
        if (! SettingsStore::isValidName (namesAndValues.getAllKeys()[i])
            || ! SettingsStore::isValidValue (namesAndValues.getAllValues()[i]))
            return false;

    // Decided before anything is created, from one read without the lock (the file is replaced
    // only as a whole, so the read sees one complete version): a save with nothing to write, and
    // one that will not be made, create no folder, lock file or temporary file.
    const auto path = file.getFullPathName().toStdString();
    const auto plan = planSave (path, namesAndValues, previous);
    if (plan.step != SavePlan::Step::write)
        return plan.step == SavePlan::Step::nothingToDo;

    // A new file needs a folder: the store's own folder is made, but not the folder a dangling
    // link points into, which is the user's.
    if (plan.content.state == FileContent::State::missing
        && ! (plan.target == path ? file.getParentDirectory().createDirectory().wasOk() : isFolder (folderOf (plan.target))))
        return false;

    // The lock stays beside the name the store knows, even when that name is a link, so every
    // process locks the same file whatever the link points at. Where the file system cannot
    // lock, the save goes ahead without it: the replacement below is atomic all the same, so
    // the file is never torn, and only two saves of two processes at the same instant can
    // race, the later rename winning.
    const FileLock lock (file.getSiblingFile (file.getFileName() + ".lock"));
    if (lock.result() == FileLock::Outcome::refused)
        return false;

    // Again under the lock (or just before the replacement where there is none), so that values
    // saved meanwhile by another process are kept.
    const auto locked = planSave (path, namesAndValues, previous);
    if (locked.step != SavePlan::Step::write)
        return locked.step == SavePlan::Step::nothingToDo;
    const auto& target = locked.target;

    // The temporary file sits beside the file it replaces: a rename only works within one
    // file system, and only a rename replaces the file in one step.
    static std::atomic<unsigned> counter { 0 };
    const auto tempPath = folderOf (target) + "/." + target.substr (target.rfind ('/') + 1) + ".tmp-"
                          + std::to_string (::getpid()) + "-" + std::to_string (counter.fetch_add (1));

    // A new file gets the usual permissions; a replaced one keeps its own (a private 0600 file
    // stays private), set before the new text is in it.
    const bool existed = locked.content.state == FileContent::State::read;
    ::unlink (tempPath.c_str()); // left by a crashed process that had our process id
    const int fd = ::open (tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existed ? 0600 : 0644);
    if (fd < 0)
        return false; // the folder went away, or is full

    const bool written = (! existed || ::fchmod (fd, locked.content.mode) == 0) && writeAll (fd, locked.text) && ::fsync (fd) == 0;
    const bool closed = ::close (fd) == 0;

    if (! (written && closed) || ::rename (tempPath.c_str(), target.c_str()) != 0)
    {
        ::unlink (tempPath.c_str());
        return false;
    }
    return true;
}
} // namespace

namespace SettingsStore
{
juce::File fileForKey (const juce::String& keyPath)
{
    if (! keyPath.startsWithIgnoreCase (rootPrefix))
        return {};

    auto parts = juce::StringArray::fromTokens (keyPath.substring (rootPrefix.length()), "\\", {});
    if (parts.isEmpty())
        return {};

    for (auto& part : parts)
        if (part.isEmpty() || part == "." || part == ".." || part.containsAnyOf ("/")
            || ! isValidUtf8 (part.toStdString()))
            return {};

    auto file = configHome();
    for (int i = 0; i < parts.size() - 1; ++i)
        file = file.getChildFile (parts[i]);
    return file.getChildFile (parts[parts.size() - 1] + ".settings");
}

std::optional<juce::String> getValue (const juce::String& path)
{
    juce::String keyPath, name;
    if (! splitPath (path, keyPath, name))
        return std::nullopt;

    const auto file = fileForKey (keyPath);
    if (file == juce::File())
        return std::nullopt;

    const auto content = readFile (file.getFullPathName().toStdString());
    if (content.state != FileContent::State::read)
        return std::nullopt;

    const auto values = valuesOf (splitLines (content.text.data(), content.text.size()));
    if (const auto* value = values.find (name))
        return *value;
    return std::nullopt;
}

juce::String getValue (const juce::String& path, const juce::String& defaultValue)
{
    return getValue (path).value_or (defaultValue);
}

juce::StringPairArray getValues (const juce::String& keyPath, const juce::StringArray& names)
{
    juce::StringPairArray values;
    const auto file = fileForKey (keyPath);
    if (file == juce::File())
        return values;

    const auto content = readFile (file.getFullPathName().toStdString());
    if (content.state != FileContent::State::read)
        return values;

    const auto all = valuesOf (splitLines (content.text.data(), content.text.size()));
    for (auto& name : names)
        if (const auto* value = all.find (name))
            values.set (name, *value);
    return values;
}

bool setValue (const juce::String& path, const juce::String& value)
{
    juce::String keyPath, name;
    if (! splitPath (path, keyPath, name))
        return false;

    juce::StringPairArray one;
    one.set (name, value);
    return setValues (keyPath, one);
}

bool setValues (const juce::String& keyPath, const juce::StringPairArray& namesAndValues)
{
    return save (keyPath, namesAndValues, nullptr);
}

bool setValues (const juce::String& keyPath, const juce::StringPairArray& namesAndValues,
                const juce::StringPairArray& previous)
{
    return save (keyPath, namesAndValues, &previous);
}

void forgetStuckLocks()
{
    const std::lock_guard<std::mutex> guard (stuckLocksMutex);
    stuckLocks.clear();
}

void setLockCall (LockCall call)
{
    lockCall.store (call);
}
} // namespace SettingsStore

#endif
