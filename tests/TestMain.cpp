#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The framework's message manager and fonts, once for the whole process, on the main thread.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
} // namespace

namespace qivtest
{
juce::File privateConfigHome()
{
    static const juce::File dir = []
    {
        auto d = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("qiv-tests-" + juce::String (juce::Time::currentTimeMillis()) + "-"
                                    + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)));
        d.createDirectory();
        return d;
    }();
    return dir;
}

void clearSettings()
{
    privateConfigHome().deleteRecursively();
    privateConfigHome().createDirectory();
}
} // namespace qivtest

int main (int argc, char** argv)
{
    // Before anything reads the store: point it at a folder of this process's own.
    ::setenv ("XDG_CONFIG_HOME", qivtest::privateConfigHome().getFullPathName().toRawUTF8(), 1);

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    const int result = RUN_ALL_TESTS();
    qivtest::privateConfigHome().deleteRecursively();
    return result;
}
