#include "UserManual.h"

#include "SettingsStore.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <sys/stat.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace UserManual
{
juce::String readManualPath()
{
    return SettingsStore::getValue (SettingsStore::manualPathValue, juce::String());
}

#if JUCE_WINDOWS
bool open (const juce::File& manual, const juce::String&)
{
    // The shell's open verb takes the file as one argument, no command line is built.
    return manual.existsAsFile() && manual.startAsProcess();
}
#else
namespace
{
juce::String findProgram (const juce::String& name)
{
    if (name.containsChar ('/'))
        return ::access (name.toRawUTF8(), X_OK) == 0 ? name : juce::String();
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");
    for (auto& dir : juce::StringArray::fromTokens (path, ":", {}))
    {
        const auto candidate = juce::File::isAbsolutePath (dir) ? juce::File (dir).getChildFile (name) : juce::File();
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate.getFullPathName();
    }
    return {};
}
} // namespace

bool open (const juce::File& manual, const juce::String& opener)
{
    const auto path = manual.getFullPathName();
    struct stat info {};
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;

    const auto program = findProgram (opener);
    if (program.isEmpty())
        return false;

    // Everything the child needs is prepared before forking: a host process has many threads,
    // and after fork only async-signal-safe calls are allowed until exec.
    const std::string programText = program.toStdString(), pathText = path.toStdString();
    char* const argv[] = { const_cast<char*> (programText.c_str()), const_cast<char*> (pathText.c_str()), nullptr };

    // Fork twice so the opener belongs to init and never lingers as a zombie of the host.
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
        {
            ::execv (argv[0], argv);
            ::_exit (127);
        }
        ::_exit (grandchild < 0 ? 1 : 0);
    }

    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
#endif
} // namespace UserManual
