#include "SettingsStore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
const juce::String key ("HKEY_CURRENT_USER\\Software\\Qiv-zindrel\\QIVTEST");

juce::File keyFile() { return qivtest::privateConfigHome().getChildFile ("Qiv-zindrel/QIVTEST.settings"); }

class SettingsStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { qivtest::clearSettings(); }
};
} // namespace

TEST_F (SettingsStoreTest, KeysMapToReadableFilesUnderTheConfigFolder)
{
    EXPECT_EQ (SettingsStore::fileForKey (key), keyFile());
    ASSERT_TRUE (SettingsStore::setValue (key + "\\alpha", "0.5"));
    EXPECT_EQ (keyFile().loadFileAsString(), "alpha=0.5\n");
    EXPECT_EQ (SettingsStore::getValue (key + "\\alpha").value_or ("missing"), "0.5");
}

TEST_F (SettingsStoreTest, MissingValuesKeysAndFilesReadAsMissing)
{
    EXPECT_FALSE (SettingsStore::getValue (key + "\\alpha").has_value());
    EXPECT_EQ (SettingsStore::getValue (key + "\\alpha", "dflt"), "dflt");
    SettingsStore::setValue (key + "\\alpha", "1");
    EXPECT_FALSE (SettingsStore::getValue (key + "\\beta").has_value());
}

TEST_F (SettingsStoreTest, PathsThatCannotNameAFileAreRefused)
{
    for (auto bad : { "HKEY_LOCAL_MACHINE\\Software\\X\\value", "HKEY_CURRENT_USER\\Software\\..\\value",
                      "HKEY_CURRENT_USER\\Software\\a/b\\value", "HKEY_CURRENT_USER\\Software\\\\value",
                      "HKEY_CURRENT_USER\\Software\\Qiv\\", "novalue" })
    {
        EXPECT_FALSE (SettingsStore::setValue (bad, "1")) << bad;
        EXPECT_FALSE (SettingsStore::getValue (bad).has_value()) << bad;
    }
    EXPECT_FALSE (SettingsStore::setValue (key + "\\a=b", "1"));
    EXPECT_EQ (qivtest::privateConfigHome().findChildFiles (juce::File::findFilesAndDirectories, true).size(), 0);
}

TEST_F (SettingsStoreTest, UnknownLinesAndOtherValuesSurviveASave)
{
    keyFile().getParentDirectory().createDirectory();
    keyFile().replaceWithText ("# written by hand\nother=keep me\nnot an entry\nalpha=old\nalpha=stale duplicate\n");
    ASSERT_TRUE (SettingsStore::setValue (key + "\\alpha", "new"));
    ASSERT_TRUE (SettingsStore::setValue (key + "\\beta", "2"));
    EXPECT_EQ (keyFile().loadFileAsString(), "# written by hand\nother=keep me\nnot an entry\nalpha=new\nbeta=2\n");

    // A sibling key lives in its own file and is untouched.
    SettingsStore::setValue ("HKEY_CURRENT_USER\\Software\\Qiv-zindrel\\QIVOTHER\\alpha", "x");
    EXPECT_EQ (SettingsStore::getValue (key + "\\alpha").value_or (""), "new");
}

TEST_F (SettingsStoreTest, ValuesWithLineBreaksBackslashesAndUnicodeRoundTrip)
{
    for (juce::String value : { juce::String ("C:\\Manuals\\meters.pdf"), juce::String ("two\nlines\r"),
                                juce::String ("=starts with equals"), juce::String (juce::CharPointer_UTF8 ("Mittelw\xc3\xa4hler")),
                                juce::String() })
    {
        ASSERT_TRUE (SettingsStore::setValue (key + "\\v", value));
        EXPECT_EQ (SettingsStore::getValue (key + "\\v").value_or ("missing"), value);
    }
}

TEST_F (SettingsStoreTest, GarbledFilesReadAsMissingAndAreRepairedBySave)
{
    keyFile().getParentDirectory().createDirectory();
    const char junk[] = { 'a', 'l', 'p', 'h', 'a', '=', '\xff', '\xfe', '\0', '\n', '\x01', '=', '\xc3', '\n' };
    keyFile().replaceWithData (junk, sizeof (junk));
    EXPECT_FALSE (SettingsStore::getValue (key + "\\alpha").has_value());

    ASSERT_TRUE (SettingsStore::setValue (key + "\\alpha", "0.25"));
    EXPECT_EQ (SettingsStore::getValue (key + "\\alpha").value_or ("missing"), "0.25");

    // A folder where the file should be, or an unreadable file, is not fatal either.
    keyFile().deleteFile();
    keyFile().createDirectory();
    EXPECT_FALSE (SettingsStore::getValue (key + "\\alpha").has_value());
    EXPECT_FALSE (SettingsStore::setValue (key + "\\alpha", "1"));
}

TEST_F (SettingsStoreTest, SaveLeavesNoTemporaryFilesBehind)
{
    for (int i = 0; i < 20; ++i)
        SettingsStore::setValue (key + "\\n", juce::String (i));
    const auto files = keyFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    juce::StringArray names;
    for (auto& f : files)
        names.add (f.getFileName());
    names.sort (false);
    EXPECT_EQ (names.joinIntoString (","), "QIVTEST.settings,QIVTEST.settings.lock");
}

TEST_F (SettingsStoreTest, ParserToleratesAnyBytes)
{
    juce::Random rng (1234);
    for (int round = 0; round < 2000; ++round)
    {
        juce::MemoryBlock bytes ((size_t) rng.nextInt (200));
        for (size_t i = 0; i < bytes.getSize(); ++i)
            bytes[i] = (char) "a=\n\\\r#\xc3\xa4\xff\0"[rng.nextInt (11)];
        const auto values = SettingsStore::parse (bytes.getData(), bytes.getSize());
        for (auto& k : values.getAllKeys())
            EXPECT_FALSE (k.containsChar ('\n'));
    }
}
