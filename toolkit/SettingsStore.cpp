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
} // namespace SettingsStore

#else

#include <cerrno>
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

// Reads a whole file, or nothing when it is missing, unreadable or too large to be ours.
std::optional<std::string> readFile (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;

    std::string content;
    char buffer[4096];
    for (;;)
    {
        const auto got = ::read (fd, buffer, sizeof (buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || content.size() + (size_t) got > maxFileSize)
        {
            ::close (fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        content.append (buffer, (size_t) got);
    }
    ::close (fd);
    return content;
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

    const auto content = readFile (file);
    if (! content)
        return std::nullopt;

    const auto values = parse (content->data(), content->size());
    if (! values.containsKey (name))
        return std::nullopt;
    return values[name];
}

juce::String getValue (const juce::String& path, const juce::String& defaultValue)
{
    return getValue (path).value_or (defaultValue);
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
    const auto file = fileForKey (keyPath);
    if (file == juce::File())
        return false;

    for (auto& name : namesAndValues.getAllKeys())
        if (! isValidName (name))
            return false;

    const auto dir = file.getParentDirectory();
    if (! dir.createDirectory())
        return false;

    const FileLock lock (file.getSiblingFile (file.getFileName() + ".lock"));
    if (! lock.isLocked())
        return false;

    // Re-read under the lock so values saved meanwhile by another process are kept.
    std::vector<std::string> lines;
    if (const auto content = readFile (file))
        lines = splitLines (content->data(), content->size());

    for (auto& name : namesAndValues.getAllKeys())
    {
        const auto wanted = name.toStdString();
        const auto newLine = wanted + "=" + escape (namesAndValues[name]);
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

    static std::atomic<unsigned> counter { 0 };
    const auto temp = dir.getChildFile ("." + file.getFileName() + ".tmp-" + juce::String ((int) ::getpid())
                                        + "-" + juce::String (counter.fetch_add (1)));
    const auto tempPath = temp.getFullPathName();

    const int fd = ::open (tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    const bool written = writeAll (fd, text) && ::fsync (fd) == 0;
    const bool closed = ::close (fd) == 0;

    if (! (written && closed) || ::rename (tempPath.toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (tempPath.toRawUTF8());
        return false;
    }
    return true;
}
} // namespace SettingsStore

#endif
