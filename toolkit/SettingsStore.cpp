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

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
const juce::String rootPrefix ("HKEY_CURRENT_USER\\Software\\");
constexpr size_t maxFileSize = 1 << 20; // anything larger is not ours: read as garbled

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

std::string escape (const juce::String& value)
{
    std::string out;
    for (auto c : value.toStdString())
    {
        switch (c)
        {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c; break;
        }
    }
    return out;
}

std::string unescape (const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 1 < text.size())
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

std::vector<std::string> splitLines (const char* data, size_t size)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == '\n')
        {
            if (! line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back (std::move (line));
            line.clear();
        }
        else
        {
            line += data[i];
        }
    }
    if (! line.empty())
        lines.push_back (std::move (line));
    return lines;
}

// The name of an entry line, or an empty string for comments and lines without one.
std::string entryName (const std::string& line)
{
    if (line.empty() || line[0] == '#')
        return {};
    const auto eq = line.find ('=');
    if (eq == std::string::npos || eq == 0)
        return {};
    return line.substr (0, eq);
}

bool isValidName (const juce::String& name)
{
    return name.isNotEmpty() && ! name.containsAnyOf ("=\n\r") && ! name.startsWithChar ('#')
           && isValidUtf8 (name.toStdString());
}

// What reading a key's file found.
struct FileContent
{
    enum class State
    {
        missing, // nothing at the path (or a link to nothing): a save may create the file
        read,    // text of a regular file, possibly garbled: a save may replace it
        unusable // something we must not replace: not a regular file, or not readable
    };
    State state = State::missing;
    std::string text;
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

    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        result.state = FileContent::State::unusable;
        return result;
    }

    result.state = FileContent::State::read;
    char buffer[4096];
    for (;;)
    {
        const auto got = ::read (fd, buffer, sizeof (buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            result.state = FileContent::State::unusable;
            result.text.clear();
            break;
        }
        if (result.text.size() + (size_t) got > maxFileSize)
        {
            // Far larger than anything we write: not ours, read as garbled (no values) and
            // replaced by the next save like any other garbled file.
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
    return isValidName (name);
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

// Holds an exclusive inter-process lock on a key's companion lock file while it lives.
class FileLock
{
public:
    explicit FileLock (const juce::File& lockFile)
    {
        fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            while (::flock (fd, LOCK_EX) != 0)
            {
                if (errno != EINTR)
                {
                    ::close (fd);
                    fd = -1;
                    break;
                }
            }
        }
    }

    ~FileLock()
    {
        if (fd >= 0)
            ::close (fd); // closing drops the lock
    }

    bool isLocked() const { return fd >= 0; }

private:
    int fd = -1;
    JUCE_DECLARE_NON_COPYABLE (FileLock)
};

// Replaces a key's file with the given values set in it. With previous values (the texts this
// process last read or wrote), a value equal to its previous text was not changed here, so the
// file's current text of it, perhaps saved meanwhile by another process, is kept.
bool save (const juce::String& keyPath, const juce::StringPairArray& namesAndValues, const juce::StringPairArray* previous)
{
    const auto file = SettingsStore::fileForKey (keyPath);
    if (file == juce::File())
        return false;

    for (auto& name : namesAndValues.getAllKeys())
        if (! isValidName (name))
            return false;

    if (! file.getParentDirectory().createDirectory())
        return false;

    // The lock stays beside the name the store knows, even when that name is a link, so every
    // process locks the same file whatever the link points at.
    const FileLock lock (file.getSiblingFile (file.getFileName() + ".lock"));
    if (! lock.isLocked())
        return false;

    const auto target = fileToReplace (file.getFullPathName().toStdString());
    if (! target)
        return false;

    // Re-read under the lock so values saved meanwhile by another process are kept. Whatever
    // cannot be read is left exactly as it is rather than replaced by our values alone.
    const auto content = readFile (*target);
    if (content.state == FileContent::State::unusable)
        return false;

    auto lines = splitLines (content.text.data(), content.text.size());
    const auto current = SettingsStore::parse (content.text.data(), content.text.size());

    for (auto& name : namesAndValues.getAllKeys())
    {
        const auto& value = namesAndValues[name];
        if (previous != nullptr && previous->containsKey (name) && (*previous)[name] == value && current.containsKey (name))
            continue;

        const auto wanted = name.toStdString();
        const auto newLine = wanted + "=" + escape (value);
        bool placed = false;
        for (auto it = lines.begin(); it != lines.end();)
        {
            if (entryName (*it) == wanted)
            {
                if (placed)
                {
                    it = lines.erase (it); // a stale duplicate would only confuse readers
                    continue;
                }
                *it = newLine;
                placed = true;
            }
            ++it;
        }
        if (! placed)
            lines.push_back (newLine);
    }

    std::string text;
    for (auto& line : lines)
        text += line + "\n";

    // The temporary file sits beside the file it replaces: a rename only works within one
    // file system, and only a rename replaces the file in one step.
    const auto folder = folderOf (*target);
    static std::atomic<unsigned> counter { 0 };
    const auto tempPath = folder + "/." + target->substr (target->rfind ('/') + 1) + ".tmp-"
                          + std::to_string (::getpid()) + "-" + std::to_string (counter.fetch_add (1));

    const int fd = ::open (tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false; // also when a dangling link points into a folder that does not exist

    const bool written = writeAll (fd, text) && ::fsync (fd) == 0;
    const bool closed = ::close (fd) == 0;

    if (! (written && closed) || ::rename (tempPath.c_str(), target->c_str()) != 0)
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

juce::StringPairArray parse (const void* data, size_t size)
{
    juce::StringPairArray values;
    for (auto& line : splitLines (static_cast<const char*> (data), size))
    {
        const auto name = entryName (line);
        if (name.empty() || ! isValidUtf8 (line))
            continue;
        const auto key = fromUtf8 (name);
        if (values.containsKey (key))
            continue;
        const auto value = unescape (line.substr (name.size() + 1));
        if (isValidUtf8 (value))
            values.set (key, fromUtf8 (value));
    }
    return values;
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

    const auto values = parse (content.text.data(), content.text.size());
    if (! values.containsKey (name))
        return std::nullopt;
    return values[name];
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

    const auto all = parse (content.text.data(), content.text.size());
    for (auto& name : names)
        if (all.containsKey (name))
            values.set (name, all[name]);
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
} // namespace SettingsStore

#endif
