// Linked into the framework's LV2 description helper, which loads a freshly built plug-in and
// creates an instance of it to write the bundle's .ttl files. Destroying that instance saves the
// product's settings like any other, and nothing in a build may write the developer's own
// settings. Before the helper's main() runs, its settings folders (and $HOME, which is where
// they are looked for when no XDG folder is given) are pointed into the build tree.

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace
{
const bool settingsFoldersRedirected = []
{
    const std::string root (QIV_LV2_HELPER_HOME);
    ::mkdir (root.c_str(), 0755);
    for (const auto& [variable, folder] : { std::pair ("HOME", "/home"), std::pair ("XDG_CONFIG_HOME", "/config"),
                                            std::pair ("XDG_CACHE_HOME", "/cache"), std::pair ("XDG_DATA_HOME", "/data") })
    {
        const auto path = root + folder;
        ::mkdir (path.c_str(), 0755);
        ::setenv (variable, path.c_str(), 1);
    }
    return true;
}();
} // namespace
