#include "SettingsKey.h"
#include "SettingsStore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <grp.h>
#include <map>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
const juce::String key ("HKEY_CURRENT_USER\\Software\\Qiv-zindrel\\QIVTEST");

juce::File keyFile() { return qivtest::privateConfigHome().getChildFile ("Qiv-zindrel/QIVTEST.settings"); }

const char* raw (const juce::File& f) { return f.getFullPathName().toRawUTF8(); }

// What identifies the thing at a path without following a link: replacing it by a rename
// gives a new inode, and a link's text says where it points.
struct PathState
{
    bool exists = false;
    ino_t inode = 0;
    mode_t mode = 0;
    off_t size = 0;
    juce::String linkText;

    static PathState of (const juce::File& f)
    {
        PathState state;
        struct stat info {};
        if (::lstat (raw (f), &info) != 0)
            return state;
        state.exists = true;
        state.inode = info.st_ino;
        state.mode = info.st_mode;
        state.size = info.st_size;
        char target[4096];
        if (const auto length = ::readlink (raw (f), target, sizeof (target)); length > 0)
            state.linkText = juce::String::fromUTF8 (target, (int) length);
        return state;
    }

    bool operator== (const PathState& o) const
    {
        return exists == o.exists && inode == o.inode && mode == o.mode && size == o.size && linkText == o.linkText;
    }
};

// Names of every file in a folder, links included and not followed, sorted and joined.
juce::String filesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        names.add (f.getFileName());
    names.sort (false);
    return names.joinIntoString (",");
}

// Runs a store call that must not block; if it does, opens the named pipes for writing so the
// blocked open returns and the test fails instead of hanging.
template <typename Result>
Result withinSeconds (std::function<Result()> call, const juce::Array<juce::File>& pipes, const juce::String& what)
{
    auto future = std::async (std::launch::async, std::move (call));
    if (future.wait_for (std::chrono::seconds (5)) != std::future_status::ready)
    {
        ADD_FAILURE() << what << " blocked";
        for (auto& pipe : pipes)
            if (const int fd = ::open (raw (pipe), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0)
                ::close (fd);
    }
    return future.get();
}

// A user whom file permissions bind, to run a check as: this process when it is not root, else
// a child process that has become "nobody" (CI runs as root, whom permission bits do not stop).
struct OtherUser
{
    uid_t uid = 0;
    gid_t gid = 0;
    bool inChild = false;

    static std::optional<OtherUser> find()
    {
        if (::getuid() != 0)
            return OtherUser { ::getuid(), ::getgid(), false };
        const auto* nobody = ::getpwnam ("nobody");
        if (nobody == nullptr || nobody->pw_uid == 0)
            return std::nullopt;
        return OtherUser { nobody->pw_uid, nobody->pw_gid, true };
    }

    // Lets the user reach the settings folder and write in it (as a folder of their own).
    void ownSettingsFolder() const
    {
        if (inChild)
        {
            ASSERT_EQ (::chmod (raw (qivtest::privateConfigHome()), 0755), 0);
        }
        ASSERT_EQ (::chown (raw (keyFile().getParentDirectory()), uid, gid), 0);
    }

    // What the check reports (empty: all held); "skip: ..." when it cannot be run at all.
    juce::String run (const std::function<juce::String()>& check) const
    {
        if (! inChild)
            return check();

        int fds[2];
        if (::pipe (fds) != 0)
            return "no pipe";
        const pid_t pid = ::fork();
        if (pid < 0)
            return "no fork";
        if (pid == 0)
        {
            ::close (fds[0]);
            juce::String problem;
            if (::setgroups (0, nullptr) != 0 || ::setgid (gid) != 0 || ::setuid (uid) != 0 || ::getuid() == 0)
                problem = "skip: could not become user " + juce::String ((int) uid);
            else if (::access (raw (keyFile().getParentDirectory()), W_OK | X_OK) != 0)
                problem = "skip: user " + juce::String ((int) uid) + " cannot reach " + keyFile().getParentDirectory().getFullPathName();
            else
                problem = check();
            const auto text = problem.toStdString();
            const bool sent = ::write (fds[1], text.data(), text.size()) == (ssize_t) text.size();
            ::_exit (sent ? 0 : 1); // no test teardown in the child
        }
        ::close (fds[1]);
        std::string text;
        char buffer[512];
        for (ssize_t got; (got = ::read (fds[0], buffer, sizeof (buffer))) != 0;)
        {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                break;
            text.append (buffer, (size_t) got);
        }
        ::close (fds[0]);
        int status = 0;
        ::waitpid (pid, &status, 0);
        if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
            return "the check's process ended abnormally: " + juce::String (text);
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }
};

// flock as Linux's NFS client makes it (flock(2), "NFS details"): from byte-range locks, so an
// exclusive lock needs a descriptor open for writing, and fails with EBADF on one open only for
// reading.
int nfsFlock (int fd, int operation)
{
    if ((operation & LOCK_EX) != 0 && (::fcntl (fd, F_GETFL) & O_ACCMODE) == O_RDONLY)
    {
        errno = EBADF;
        return -1;
    }
    return ::flock (fd, operation);
}

// flock on a file system that cannot lock at all, failing with the given error.
template <int error>
int failingFlock (int, int)
{
    errno = error;
    return -1;
}

// The store's lock call for one scope.
struct LockCallInPlace
{
    explicit LockCallInPlace (SettingsStore::LockCall call) { SettingsStore::setLockCall (call); }
    ~LockCallInPlace() { SettingsStore::setLockCall (nullptr); }
};

// An empty settings folder, and a store that remembers no stuck lock from an earlier case and
// locks with flock itself: every case and every row of a table starts from here, so they pass
// in any order.
void freshStore()
{
    qivtest::clearSettings();
    SettingsStore::forgetStuckLocks();
    SettingsStore::setLockCall (nullptr);
}

class SettingsStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { freshStore(); }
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
    // A value whose bytes the reader would pass over is refused rather than written and lost.
    EXPECT_FALSE (SettingsStore::setValue (key + "\\alpha", juce::String::fromUTF8 ("0.5\xc1\x90", 5)));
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
                                juce::String(), juce::String (" padded\t"), juce::String ("\t"), juce::String ("a \\ "),
                                juce::String ("#1 not a note"), juce::String ("a #b"), juce::String ("a\t#"), juce::String ("\\#") })
    {
        ASSERT_TRUE (SettingsStore::setValue (key + "\\v", value));
        EXPECT_EQ (SettingsStore::getValue (key + "\\v").value_or ("missing"), value);
    }
}

// Reading several values at once gives what reading each would, from one read of the file.
TEST_F (SettingsStoreTest, ManyValuesReadAtOnceAsEachWouldRead)
{
    const juce::StringArray names { "alpha", "beta", "gamma" };
    EXPECT_EQ (SettingsStore::getValues (key, names).size(), 0); // no file
    EXPECT_EQ (SettingsStore::getValues ("HKEY_CURRENT_USER\\Software\\..", names).size(), 0);

    keyFile().getParentDirectory().createDirectory();
    keyFile().replaceWithText ("alpha=1\ndelta=4\nBETA=2\nalpha=9\nbroken line\n");
    const auto values = SettingsStore::getValues (key, names);
    EXPECT_EQ (values.size(), 2);
    for (auto& name : names)
    {
        const auto one = SettingsStore::getValue (key + "\\" + name);
        EXPECT_EQ (values.containsKey (name), one.has_value()) << name;
        EXPECT_EQ (values[name], one.value_or (juce::String())) << name;
    }
    EXPECT_FALSE (values.containsKey ("delta")); // only the names asked for

    keyFile().deleteFile();
    keyFile().createDirectory(); // no readable file: nothing
    EXPECT_EQ (SettingsStore::getValues (key, names).size(), 0);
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

TEST_F (SettingsStoreTest, WhatIsNoReadableFileReadsAsMissingAndIsNeverReplaced)
{
    // Each case puts something at the settings file's path that a save must not replace with a
    // plain file of our values: the user's file, a pipe or device of theirs, or a mistake they
    // will want to see rather than have papered over.
    const auto dir = keyFile().getParentDirectory();
    const auto elsewhere = qivtest::privateConfigHome().getChildFile ("elsewhere");
    const auto pipe = elsewhere.getChildFile ("pipe");

    struct Case
    {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        { "a folder", [] { keyFile().createDirectory(); } },
        { "a named pipe", [] { ASSERT_EQ (::mkfifo (raw (keyFile()), 0644), 0); } },
        { "a link to a named pipe", [&] { ASSERT_EQ (::mkfifo (raw (pipe), 0644), 0);
                                          ASSERT_EQ (::symlink (raw (pipe), raw (keyFile())), 0); } },
        { "a link to a folder", [&] { ASSERT_EQ (::symlink (raw (elsewhere), raw (keyFile())), 0); } },
        { "a link to itself", [] { ASSERT_EQ (::symlink ("QIVTEST.settings", raw (keyFile())), 0); } },
        { "a link that goes through a file", [&] { elsewhere.getChildFile ("plain").replaceWithText ("alpha=0.5\n");
                                                   ASSERT_EQ (::symlink (raw (elsewhere.getChildFile ("plain/x")), raw (keyFile())), 0); } },
        { "the null device", [] { ASSERT_EQ (::symlink ("/dev/null", raw (keyFile())), 0); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        freshStore();
        ASSERT_TRUE (dir.createDirectory());
        ASSERT_TRUE (elsewhere.createDirectory());
        c.make();
        const auto before = PathState::of (keyFile());
        const auto pipeBefore = PathState::of (pipe);
        ASSERT_TRUE (before.exists);
        const auto elsewhereBefore = filesIn (elsewhere);
        const juce::Array<juce::File> pipes { keyFile(), pipe };

        const auto read = withinSeconds<std::optional<juce::String>> ([] { return SettingsStore::getValue (key + "\\alpha"); },
                                                                      pipes, "getValue");
        EXPECT_FALSE (read.has_value());

        EXPECT_FALSE (withinSeconds<bool> ([] { return SettingsStore::setValue (key + "\\alpha", "0.75"); }, pipes, "setValue"));

        juce::StringPairArray values, previous;
        values.set ("alpha", "0.75");
        previous.set ("alpha", "0.5");
        EXPECT_FALSE (withinSeconds<bool> ([&] { return SettingsStore::setValues (key, values, previous); }, pipes, "setValues"));

        EXPECT_TRUE (PathState::of (keyFile()) == before);
        EXPECT_TRUE (PathState::of (pipe) == pipeBefore);
        // Nothing new: no lock file, no temporary file, for a save that is not made.
        EXPECT_EQ (filesIn (dir), "QIVTEST.settings");
        EXPECT_EQ (filesIn (elsewhere), elsewhereBefore);
    }
}

TEST_F (SettingsStoreTest, AFileTheUserMayNotReadIsLeftAlone)
{
    const auto user = OtherUser::find();
    if (! user)
        GTEST_SKIP() << "no user other than root to run this as";
    ASSERT_TRUE (keyFile().getParentDirectory().createDirectory());
    user->ownSettingsFolder();
    const juce::String text ("# mine\nalpha=0.125\n");
    keyFile().replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
    ASSERT_EQ (::chmod (raw (keyFile()), 0), 0);

    const auto problem = user->run ([]() -> juce::String
    {
        if (::access (raw (keyFile()), R_OK) == 0)
            return "skip: this user reads the file whatever its permissions";
        juce::StringArray problems;
        if (SettingsStore::getValue (key + "\\alpha").has_value() || SettingsStore::getValue (key + "\\alpha", "dflt") != "dflt")
            problems.add ("read a value");
        if (SettingsStore::setValue (key + "\\alpha", "0.5"))
            problems.add ("setValue saved");
        juce::StringPairArray values;
        values.set ("beta", "1");
        if (SettingsStore::setValues (key, values, values))
            problems.add ("setValues saved");
        // A save that is not made creates nothing: no lock file, no temporary file.
        if (const auto files = filesIn (keyFile().getParentDirectory()); files != "QIVTEST.settings")
            problems.add ("files: " + files);
        return problems.joinIntoString ("; ");
    });
    if (problem.startsWith ("skip: "))
        GTEST_SKIP() << problem;
    EXPECT_TRUE (problem.isEmpty()) << problem;

    struct stat info {};
    ASSERT_EQ (::lstat (raw (keyFile()), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0u);
    ASSERT_EQ (::chmod (raw (keyFile()), 0644), 0);
    EXPECT_EQ (keyFile().loadFileAsString(), text);
}

// A lock file this user may not write (left read-only, or made by a session run as root) is
// opened for reading. On a local disk flock needs no more: the lock still serves, and still keeps
// saves of several processes apart (here a save waits for a hold of the same lock file, open
// read-only too). On NFS an exclusive lock needs a descriptor open for writing, so there the
// save goes ahead without the lock rather than being lost.
TEST_F (SettingsStoreTest, ALockFileThisUserMayNotWriteStillServes)
{
    const auto user = OtherUser::find();
    if (! user)
        GTEST_SKIP() << "no user other than root to run this as";

    struct Row
    {
        const char* what;
        SettingsStore::LockCall lockCall;
        bool waits; // for the other hold, that is: the save took the lock
    };
    const Row rows[] = {
        { "a local disk", nullptr, true },
        { "NFS", nfsFlock, false },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        freshStore();
        const LockCallInPlace lockCall (r.lockCall);
        ASSERT_TRUE (keyFile().getParentDirectory().createDirectory());
        user->ownSettingsFolder();
        ASSERT_TRUE (keyFile().replaceWithText ("alpha=0.25\n"));
        ASSERT_EQ (::chown (raw (keyFile()), user->uid, user->gid), 0);
        const auto lockFile = keyFile().getSiblingFile ("QIVTEST.settings.lock");
        ASSERT_TRUE (lockFile.create()); // this process's: root's when run as root
        ASSERT_EQ (::chmod (raw (lockFile), 0444), 0);

        const auto problem = user->run ([&]() -> juce::String
        {
            if (::access (raw (lockFile), W_OK) == 0)
                return "skip: this user may write the lock file";
            const int held = ::open (raw (lockFile), O_RDONLY | O_CLOEXEC);
            if (held < 0 || ::flock (held, LOCK_EX | LOCK_NB) != 0)
                return "could not hold the lock";
            auto release = std::async (std::launch::async, [held] { std::this_thread::sleep_for (std::chrono::milliseconds (300)); ::close (held); });
            const auto started = std::chrono::steady_clock::now();
            const bool saved = SettingsStore::setValue (key + "\\alpha", "0.5");
            const auto took = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
            release.get();
            if (! saved)
                return "the save failed";
            if (r.waits && took < 0.25)
                return "the save did not wait for the lock (" + juce::String (took) + " s)";
            if (! r.waits && took >= 0.25)
                return "the save waited for a lock it cannot take (" + juce::String (took) + " s)";
            return {};
        });
        if (problem.startsWith ("skip: "))
            GTEST_SKIP() << problem;
        EXPECT_TRUE (problem.isEmpty()) << problem;
        EXPECT_EQ (keyFile().loadFileAsString(), "alpha=0.5\n");
        struct stat info {};
        ASSERT_EQ (::stat (raw (lockFile), &info), 0);
        EXPECT_EQ (info.st_mode & 07777, 0444u);
        EXPECT_EQ (info.st_uid, ::getuid());
    }
}

// Nothing to write, nothing made: not the folder, not a lock file.
TEST_F (SettingsStoreTest, ASaveWithNothingToWriteCreatesNothing)
{
    EXPECT_TRUE (SettingsStore::setValues (key, {}));
    EXPECT_TRUE (SettingsStore::setValues (key, {}, {}));
    EXPECT_EQ (filesIn (qivtest::privateConfigHome()), "");

    ASSERT_TRUE (keyFile().getParentDirectory().createDirectory());
    EXPECT_TRUE (SettingsStore::setValues (key, {}));
    EXPECT_EQ (filesIn (keyFile().getParentDirectory()), "");
}

TEST_F (SettingsStoreTest, SavesWriteThroughALinkedSettingsFile)
{
    // The settings file linked into a folder of dotfiles, directly and through a chain of
    // relative links; the links stay and the file at the end receives the values.
    const auto dir = keyFile().getParentDirectory();
    const auto dotfiles = qivtest::privateConfigHome().getChildFile ("dotfiles");

    struct Case
    {
        const char* what;
        juce::File target;
        std::function<void()> link;
    };
    const Case cases[] = {
        { "absolute link", dotfiles.getChildFile ("qiv.settings"),
          [&] { ASSERT_EQ (::symlink (raw (dotfiles.getChildFile ("qiv.settings")), raw (keyFile())), 0); } },
        { "chain of relative links", dotfiles.getChildFile ("real/qiv.settings"),
          [&] { ASSERT_EQ (::symlink ("real/qiv.settings", raw (dotfiles.getChildFile ("via.settings"))), 0);
                ASSERT_EQ (::symlink ("../dotfiles/via.settings", raw (keyFile())), 0); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        freshStore();
        ASSERT_TRUE (dir.createDirectory());
        ASSERT_TRUE (c.target.getParentDirectory().createDirectory());
        c.target.replaceWithText ("# kept in git\nalpha=0.5\nbeta=2\n");
        c.link();
        const auto linkBefore = PathState::of (keyFile());

        EXPECT_EQ (SettingsStore::getValue (key + "\\alpha").value_or ("missing"), "0.5");
        ASSERT_TRUE (SettingsStore::setValue (key + "\\alpha", "0.75"));
        juce::StringPairArray values;
        values.set ("gamma", "3");
        ASSERT_TRUE (SettingsStore::setValues (key, values, {}));

        EXPECT_TRUE (PathState::of (keyFile()) == linkBefore) << "the link was replaced";
        EXPECT_EQ (c.target.loadFileAsString(), "# kept in git\nalpha=0.75\nbeta=2\ngamma=3\n");
        EXPECT_EQ (SettingsStore::getValue (key + "\\alpha").value_or ("missing"), "0.75");
        EXPECT_EQ (filesIn (dir), "QIVTEST.settings,QIVTEST.settings.lock");
        EXPECT_EQ (filesIn (c.target.getParentDirectory()), "qiv.settings") << "a temporary file was left beside the target";
    }
}

TEST_F (SettingsStoreTest, ADanglingLinkIsWrittenOnlyWhereItsFolderExists)
{
    const auto dir = keyFile().getParentDirectory();
    const auto dotfiles = qivtest::privateConfigHome().getChildFile ("dotfiles");
    ASSERT_TRUE (dir.createDirectory());
    ASSERT_EQ (::symlink (raw (dotfiles.getChildFile ("qiv.settings")), raw (keyFile())), 0);
    const auto link = PathState::of (keyFile());

    // The folder is not there: nothing is created, neither it nor a plain file at the link.
    EXPECT_FALSE (SettingsStore::getValue (key + "\\alpha").has_value());
    EXPECT_FALSE (SettingsStore::setValue (key + "\\alpha", "0.75"));
    EXPECT_TRUE (PathState::of (keyFile()) == link);
    EXPECT_FALSE (dotfiles.exists());
    EXPECT_EQ (filesIn (dir), "QIVTEST.settings"); // no lock file for a save that is not made

    ASSERT_TRUE (dotfiles.createDirectory());
    ASSERT_TRUE (SettingsStore::setValue (key + "\\alpha", "0.75"));
    EXPECT_TRUE (PathState::of (keyFile()) == link);
    EXPECT_EQ (dotfiles.getChildFile ("qiv.settings").loadFileAsString(), "alpha=0.75\n");
    EXPECT_EQ (filesIn (dotfiles), "qiv.settings");
}

TEST_F (SettingsStoreTest, MergingSaveKeepsWhatOthersChangedAndWritesWhatWeChanged)
{
    struct Row
    {
        const char* name;
        const char* inFile;   // nullptr: the file has no such value
        const char* previous; // nullptr: not among the previous texts
        const char* ours;
        const char* expected;
    };
    const Row rows[] = {
        { "unchangedOtherInFile", "0.9", "0.5", "0.5", "0.9" }, // another process saved it: kept
        { "unchangedSameInFile", "0.5", "0.5", "0.5", "0.5" },
        { "changedOtherInFile", "0.9", "0.5", "0.7", "0.7" },   // we changed it: ours wins
        { "changedSameInFile", "0.5", "0.5", "0.7", "0.7" },
        { "unchangedNotInFile", nullptr, "0.5", "0.5", "0.5" }, // nothing to keep: ours
        { "changedNotInFile", nullptr, "0.5", "0.7", "0.7" },
        { "notInPrevious", "0.9", nullptr, "0.5", "0.5" },       // no previous text: ours
        { "emptyUnchanged", "", "", "", "" },                    // an empty text is a text
        { "emptyPreviousOtherInFile", "x", "", "", "x" },
    };

    juce::String fileText ("# by hand\nunknown line\n");
    juce::StringPairArray ours, previous;
    for (const auto& r : rows)
    {
        if (r.inFile != nullptr)
            fileText << r.name << "=" << r.inFile << "\n";
        if (r.previous != nullptr)
            previous.set (r.name, r.previous);
        ours.set (r.name, r.ours);
    }
    fileText << "untouched=1\n";
    previous.set ("notOurs", "1"); // a previous text of a name we do not save changes nothing
    keyFile().getParentDirectory().createDirectory();
    keyFile().replaceWithText (fileText);

    ASSERT_TRUE (SettingsStore::setValues (key, ours, previous));

    juce::MemoryBlock data;
    keyFile().loadFileAsData (data);
    const auto saved = SettingsStore::parse (data.getData(), data.getSize());
    for (const auto& r : rows)
        EXPECT_EQ (saved[r.name], juce::String (r.expected)) << r.name;
    EXPECT_EQ (saved["untouched"], "1");
    EXPECT_FALSE (saved.containsKey ("notOurs"));
    EXPECT_EQ (saved.size(), (int) std::size (rows) + 1);
    EXPECT_TRUE (data.toString().startsWith ("# by hand\nunknown line\n"));

    // The two-value form writes everything, as before.
    ASSERT_TRUE (SettingsStore::setValues (key, ours));
    EXPECT_EQ (SettingsStore::getValue (key + "\\unchangedOtherInFile").value_or (""), "0.5");
}

// A rewritten file ends its lines with LF, also lines that ended in CR LF and a last line without
// an ending; only a line whose own text ends in CR (a CR CR LF ending, or a lone CR at the end of
// the file) is ended with CR LF, so that it reads back with its CR. The merge alone.
TEST (SettingsStoreMerge, ARewrittenFileEndsItsLinesWithLfButKeepsALinesOwnCr)
{
    struct Row
    {
        const char* what;
        const char* before;
        const char* after; // with broltReference changed from 0.25 to 0.5
    };
    const Row rows[] = {
        { "CR LF", "# mine\r\nbroltReference=0.25\r\nother=1\r\n", "# mine\nbroltReference=0.5\nother=1\n" },
        { "no last ending", "broltReference=0.25\nother=1", "broltReference=0.5\nother=1\n" },
        { "CR CR LF", "# mine\r\r\nbroltReference=0.25\nother=1\r\r\n", "# mine\r\r\nbroltReference=0.5\nother=1\r\r\n" },
        { "a lone CR at the end", "broltReference=0.25\nother=1\r", "broltReference=0.5\nother=1\r\r\n" },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        const std::string before (r.before);
        juce::StringPairArray values;
        values.set ("broltReference", "0.5");
        const auto merged = SettingsStore::merge (before, values, nullptr);
        ASSERT_TRUE (merged.has_value());
        EXPECT_EQ (*merged, r.after);

        // Every other value reads back as it read before, a CR at its end included.
        const auto old = SettingsStore::parse (before.data(), before.size());
        const auto reread = SettingsStore::parse (merged->data(), merged->size());
        EXPECT_EQ (reread["other"], old["other"]);
        EXPECT_EQ (reread["broltReference"], "0.5");
    }
}

// A changed value replaces only itself in its line: what stands before it and what follows it
// (blanks, a note after a '#') stays as the user wrote it, and the line reads back as the new
// value. The merge alone, as a save runs it on the text it read.
TEST (SettingsStoreMerge, AChangedValueKeepsWhatFollowsItOnItsLine)
{
    struct Row
    {
        const char* line;
        const char* reads; // the value the line holds
        const char* value; // saved as this
        const char* after;
    };
    const Row rows[] = {
        { "broltReference = 0.25   # desk A", "0.25", "0.5", "broltReference = 0.5   # desk A" },
        { "broltReference=0.25\t#desk A\t", "0.25", "0.5", "broltReference=0.5\t#desk A\t" },
        { "broltReference = 0.25  ", "0.25", "0.5", "broltReference = 0.5  " },
        { "broltReference = # not set yet", "", "0.5", "broltReference = 0.5 # not set yet" },
        { "broltReference = 0.25 # note", "0.25", "", "broltReference =  # note" },
        { "broltReference=#1 # note", "#1", "0.5", "broltReference=0.5 # note" },          // '#' right after "=": a value
        { "broltReference = a\\ #b # note", "a #b", "0.5", "broltReference = 0.5 # note" }, // an escaped blank ends nothing
        { "broltReference = 0.25 \\# no note", "0.25 # no note", "0.5", "broltReference = 0.5" },
        { "broltReference = 0.25 # note", "0.25", "x #y", "broltReference = x \\#y # note" },
        { "broltReference = 0.25 # note", "0.25", "#", "broltReference = \\# # note" },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.line);
        const std::string text = std::string ("# mine\n") + r.line + "\nbroltHold = 0.9 # kept\n";
        EXPECT_EQ (SettingsStore::parse (text.data(), text.size())["broltReference"], juce::String (r.reads));

        juce::StringPairArray values;
        values.set ("broltReference", r.value);
        const auto merged = SettingsStore::merge (text, values, nullptr);
        ASSERT_TRUE (merged.has_value());
        EXPECT_EQ (*merged, std::string ("# mine\n") + r.after + "\nbroltHold = 0.9 # kept\n");
        const auto reread = SettingsStore::parse (merged->data(), merged->size());
        EXPECT_EQ (reread["broltReference"], juce::String (r.value));
        EXPECT_EQ (reread["broltHold"], "0.9");
        EXPECT_FALSE (SettingsStore::merge (*merged, values, nullptr).has_value()) << "a second save changed it again";
    }
}

namespace
{
// Holds a key's settings lock as another process would (a stuck save, a backup tool): flock
// locks belong to an open file, so this one excludes the store's own open of the same file.
class LockHeldElsewhere
{
public:
    explicit LockHeldElsewhere (const juce::File& settingsFile)
    {
        const auto lockFile = settingsFile.getSiblingFile (settingsFile.getFileName() + ".lock");
        fd = ::open (raw (lockFile), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        locked = fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~LockHeldElsewhere() { release(); }
    void release()
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }
    bool locked = false;

private:
    int fd = -1;
};

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock data;
    f.loadFileAsData (data);
    return data;
}

// Comment lines after the given text up to a file of exactly the given size.
std::string withCommentsUpTo (std::string text, size_t size)
{
    while (text.size() < size)
    {
        const auto length = std::min<size_t> (80, size - text.size());
        text += length < 2 ? std::string ("\n") : "#" + std::string (length - 2, 'c') + "\n";
    }
    return text;
}

struct FileStamp
{
    ino_t inode = 0;
    struct timespec modified {};
    mode_t mode = 0;

    static FileStamp of (const juce::File& f)
    {
        struct stat info {};
        ::stat (raw (f), &info);
        return { info.st_ino, info.st_mtim, info.st_mode & 07777 };
    }
    bool operator== (const FileStamp& o) const
    {
        return inode == o.inode && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec
               && mode == o.mode;
    }
};
} // namespace

// Files that people keep: what reads from each, and what a save of one value makes of it.
// "Untouched" means the same bytes, the same file (no rename) and the same modification time.
TEST_F (SettingsStoreTest, UsersFilesReadAsMeantAndAreWrittenOnlyAsFarAsTheyMayBe)
{
    const std::string mine ("broltReference=0.25\nbroltHold=0.9\n");
    const std::string bom ("\xef\xbb\xbf");
    struct Row
    {
        const char* what;
        std::string text;
        mode_t mode;
        bool lockHeld;
        const char* reference;   // what broltReference reads as; nullptr: missing
        const char* saveValue;   // broltReference saved as this (the previous text is "0.25")
        bool saved;              // what the save returns
        const char* after;       // the file after the save; nullptr: untouched
    };
    const Row rows[] = {
        { "the meters' own file", mine, 0644, false, "0.25", "0.5", true, "broltReference=0.5\nbroltHold=0.9\n" },
        { "900 KB of comments after the values", withCommentsUpTo (mine, 900 * 1024), 0644, false, "0.25", "0.5", true, "" },
        { "exactly the size limit", withCommentsUpTo (mine, SettingsStore::maxFileSize), 0644, false, "0.25", "0.5", true, "" },
        { "a save that would grow it past the limit", withCommentsUpTo (mine, SettingsStore::maxFileSize), 0644, false,
          "0.25", "0.5 and then some", false, nullptr },
        { "over 1 MiB", withCommentsUpTo (mine, SettingsStore::maxFileSize + 1), 0644, false, nullptr, "0.5", false, nullptr },
        { "a byte-order mark", bom + mine, 0644, false, "0.25", "0.5", true, "\xef\xbb\xbf" "broltReference=0.5\nbroltHold=0.9\n" },
        { "blanks and tabs", "  broltReference = 0.25 \n\tbroltHold\t=\t0.9\n  # note = x\n", 0644, false, "0.25", "0.5", true,
          "  broltReference = 0.5 \n\tbroltHold\t=\t0.9\n  # note = x\n" },
        { "a note after the value", "broltReference = 0.25   # desk A\nbroltHold=0.9  # long\n", 0644, false, "0.25", "0.5", true,
          "broltReference = 0.5   # desk A\nbroltHold=0.9  # long\n" },
        { "a name in capitals", "BROLTREFERENCE=0.25\nbroltHold=0.9\n", 0644, false, "0.25", "0.5", true,
          "BROLTREFERENCE=0.5\nbroltHold=0.9\n" },
        { "a private file", mine, 0600, false, "0.25", "0.5", true, "broltReference=0.5\nbroltHold=0.9\n" },
        { "a read-only file", mine, 0444, false, "0.25", "0.5", false, nullptr },
        { "the lock held by another process", mine, 0644, true, "0.25", "0.5", false, nullptr },
        { "an unchanged save", mine, 0644, false, "0.25", "0.25", true, nullptr },
        { "a value saved meanwhile by another process", "broltReference=0.75\r\nbroltHold=0.9", 0644, false, "0.75", "0.25",
          true, nullptr },
        { "CR LF and no last line ending, changed", "broltReference=0.25\r\nbroltHold=0.9", 0644, false, "0.25", "0.5", true,
          "broltReference=0.5\nbroltHold=0.9\n" },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        freshStore();
        ASSERT_TRUE (keyFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (keyFile().replaceWithData (r.text.data(), r.text.size()));
        ASSERT_EQ (::chmod (raw (keyFile()), r.mode), 0);
        const auto before = FileStamp::of (keyFile());
        const auto bytesBefore = bytesOf (keyFile());

        const auto reference = SettingsStore::getValue (key + "\\broltReference");
        EXPECT_EQ (reference.has_value(), r.reference != nullptr);
        if (reference && r.reference != nullptr)
        {
            EXPECT_EQ (*reference, r.reference);
            EXPECT_EQ (SettingsStore::getValue (key + "\\broltHold").value_or ("missing"), "0.9");
        }

        std::optional<LockHeldElsewhere> lock;
        if (r.lockHeld)
        {
            lock.emplace (keyFile());
            ASSERT_TRUE (lock->locked);
        }
        const auto filesBefore = filesIn (keyFile().getParentDirectory());

        juce::StringPairArray values, previous;
        values.set ("broltReference", r.saveValue);
        previous.set ("broltReference", "0.25");
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ (SettingsStore::setValues (key, values, previous), r.saved);
        const auto took = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        if (r.lockHeld)
        {
            std::cout << "a save waited " << took << " s for a lock held elsewhere\n";
            EXPECT_GE (took, SettingsStore::lockWaitMs * 0.001 * 0.9);
            EXPECT_LT (took, SettingsStore::lockWaitMs * 0.001 + 1.0);
        }

        if (r.after == nullptr)
        {
            EXPECT_TRUE (FileStamp::of (keyFile()) == before) << "the file was replaced";
            EXPECT_EQ (bytesOf (keyFile()), bytesBefore);
            // Nothing written, nothing created: no lock file, no temporary file.
            EXPECT_EQ (filesIn (keyFile().getParentDirectory()), filesBefore);
        }
        else
        {
            const std::string expected = *r.after != 0 ? std::string (r.after)
                                                        : "broltReference=0.5" + r.text.substr (r.text.find ('\n'));
            EXPECT_EQ (bytesOf (keyFile()).toString().toStdString(), expected);
            EXPECT_EQ (FileStamp::of (keyFile()).mode, r.mode) << "the file's permissions changed";
            EXPECT_EQ (filesIn (keyFile().getParentDirectory()), "QIVTEST.settings,QIVTEST.settings.lock");
        }
        // No temporary file is left, whatever happened.
        for (auto& f : keyFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*"))
            EXPECT_FALSE (f.getFileName().contains (".tmp-")) << f.getFileName();
        ::chmod (raw (keyFile()), 0644);
    }
}

// Files at the largest size the store reads, as a user's script or a broken tool could leave
// them: 90,000 names, or one name on every line. A settings set loads from such a file and
// saves into it in time in proportion to its size (names looked up in a list took minutes
// here, a save dropping a name's later lines one by one took seconds), reads the values of
// every name and keeps every other line.
TEST_F (SettingsStoreTest, AFileAtTheSizeLimitLoadsAndSavesInTimeInProportionToItsSize)
{
    // Seconds for each step: well under one here, generous for a loaded machine and the
    // sanitizer builds.
    const double allowance = 5.0;
    const size_t size = SettingsStore::maxFileSize - 64; // room for the values a save appends

    // Every name "n<k>" holds "0.<last digit of k>".
    std::string distinct ("# by hand\nnot an entry\n");
    for (int k = 0; k < 90000; ++k)
        distinct += "n" + std::to_string (k) + "=0." + std::to_string (k % 10) + "\n";
    std::string repeated;
    while (repeated.size() < 900000)
        repeated += "n3=0.3\n";

    struct Row
    {
        const char* what;
        std::string before;
        int names;
        std::vector<std::pair<int, float>> loaded;
        std::string after; // with n3 saved as 0.5
    };
    std::vector<Row> rows;
    {
        auto before = withCommentsUpTo (repeated, size);
        rows.push_back ({ "one name on every line", before, 1, { { 1, 0.3f }, { 2, 0.25f }, { 3, 0.25f }, { 4, 0.25f } },
                          "n3=0.5\n" + before.substr (repeated.size()) + "N45006=0.25\nn89999=0.25\nabsent=0.25\n" });
    }
    {
        auto before = withCommentsUpTo (distinct, size);
        auto after = before;
        after.replace (after.find ("\nn3=0.3\n") + 1, 6, "n3=0.5");
        rows.push_back ({ "90,000 names", before, 90000, { { 1, 0.3f }, { 2, 0.6f }, { 3, 0.9f }, { 4, 0.25f } },
                          after + "absent=0.25\n" });
    }

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        freshStore();
        keyFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (keyFile().replaceWithData (r.before.data(), r.before.size()));
        ASSERT_LE (r.after.size(), SettingsStore::maxFileSize);

        // The first line, a middle one in other case, the last one, and one the file lacks.
        qiv::SettingsKey set (key, { { 1, "n3", "0.25", 0.0f }, { 2, "N45006", "0.25", 0.0f },
                                     { 3, "n89999", "0.25", 0.0f }, { 4, "absent", "0.25", 0.0f } });
        std::vector<std::pair<int, float>> loaded;
        std::map<int, float> stored;

        const auto seconds = [] (auto duration) { return std::chrono::duration<double> (duration).count(); };
        const auto parseStart = std::chrono::steady_clock::now();
        const auto parsed = SettingsStore::parse (r.before.data(), r.before.size());
        const auto parseTime = std::chrono::steady_clock::now() - parseStart;
        ASSERT_LT (seconds (parseTime), allowance) << "parsing";

        const auto loadStart = std::chrono::steady_clock::now();
        set.load ([&] (int type, float value) { loaded.emplace_back (type, value); stored[type] = value; },
                  [&] (int type) { return stored[type]; });
        const auto loadTime = std::chrono::steady_clock::now() - loadStart;
        ASSERT_LT (seconds (loadTime), allowance) << "loading";

        EXPECT_EQ (loaded, r.loaded);
        ASSERT_EQ (parsed.size(), r.names);
        int wrong = 0;
        for (int i = 0; i < parsed.size(); ++i)
        {
            const auto& name = parsed.getAllKeys()[i];
            if (parsed.getAllValues()[i] != "0." + name.getLastCharacters (1))
                ++wrong;
        }
        EXPECT_EQ (wrong, 0) << "values that do not read as written";

        stored[1] = 0.5f;
        const auto saveStart = std::chrono::steady_clock::now();
        ASSERT_TRUE (set.save ([&] (int type) { return stored[type]; }));
        const auto saveTime = std::chrono::steady_clock::now() - saveStart;
        EXPECT_LT (seconds (saveTime), allowance) << "saving";

        const auto saved = bytesOf (keyFile()).toString().toStdString();
        const auto differ = std::mismatch (saved.begin(), saved.end(), r.after.begin(), r.after.end());
        EXPECT_TRUE (saved == r.after) << "the saved file differs from byte " << (differ.first - saved.begin()) << " on";
    }
}

// A settings set loads from one read of its file, however many settings it has: what another
// process saves while the values are being applied shows in none of them.
TEST_F (SettingsStoreTest, ASettingsSetLoadsFromOneReadOfItsFile)
{
    keyFile().getParentDirectory().createDirectory();
    keyFile().replaceWithText ("a=0.1\nb=0.2\nc=0.3\n");

    qiv::SettingsKey set (key, { { 1, "a", "0.5", 0.0f }, { 2, "b", "0.5", 0.0f }, { 3, "c", "0.5", 0.0f } });
    std::vector<std::pair<int, float>> loaded;
    set.load (
        [&] (int type, float value)
        {
            loaded.emplace_back (type, value);
            if (loaded.size() == 1)
                keyFile().replaceWithText ("a=0.7\nb=0.8\nc=0.9\n");
        },
        [&] (int type) { return loaded[(size_t) type - 1].second; });
    EXPECT_EQ (loaded, (std::vector<std::pair<int, float>> { { 1, 0.1f }, { 2, 0.2f }, { 3, 0.3f } }));
}

// A lock another process keeps: a save that must write gives up after the bounded wait and
// leaves the file alone; further saves while the same lock file is still kept wait only the
// short wait (closing a session of many meters adds one full wait), a save with nothing to
// write needs no lock at all, and the values not saved are saved by the next save once the
// lock is free. A lock file made anew is another lock: it gets the full wait again.
TEST_F (SettingsStoreTest, ASaveGivesUpOnALockKeptElsewhereAndTheNextSaveCatchesUp)
{
    keyFile().getParentDirectory().createDirectory();
    keyFile().replaceWithText ("alpha=0.5\n", false, false, "\n");
    const auto before = FileStamp::of (keyFile());

    float alpha = 0.0f;
    qiv::SettingsKey changing (key, { { 1, "alpha", "0.5", 0.5f } });
    changing.load ([&] (int, float v) { alpha = v; }, [&] (int) { return alpha; });
    qiv::SettingsKey untouched (key, { { 1, "alpha", "0.5", 0.5f } });
    untouched.load ([] (int, float) {}, [] (int) { return 0.5f; });
    alpha = 0.75f;

    const auto secondsFor = [] (auto call)
    {
        const auto started = std::chrono::steady_clock::now();
        const bool result = call();
        return std::make_pair (result, std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count());
    };
    const auto stored = [&] (int) { return alpha; };
    const double fullWait = SettingsStore::lockWaitMs * 0.001, shortWait = SettingsStore::stuckLockWaitMs * 0.001;
    {
        const LockHeldElsewhere lock (keyFile());
        ASSERT_TRUE (lock.locked);

        const auto [first, firstWait] = secondsFor ([&] { return changing.save (stored); });
        EXPECT_FALSE (first);
        EXPECT_GE (firstWait, fullWait * 0.9);
        EXPECT_LT (firstWait, fullWait + 1.0);
        std::cout << "with the lock kept elsewhere: the first save gave up after " << firstWait << " s, the next ones after";
        for (int i = 0; i < 4; ++i)
        {
            const auto [again, againWait] = secondsFor ([&] { return changing.save (stored); });
            std::cout << " " << againWait;
            EXPECT_FALSE (again);
            EXPECT_GE (againWait, shortWait * 0.9);
            EXPECT_LT (againWait, shortWait + 0.3);
        }
        const auto [nothing, nothingWait] = secondsFor ([&] { return untouched.save ([] (int) { return 0.5f; }); });
        std::cout << " s; a save with nothing to write took " << nothingWait << " s\n";
        EXPECT_TRUE (nothing);
        EXPECT_LT (nothingWait, 0.2);
        EXPECT_TRUE (FileStamp::of (keyFile()) == before);
        EXPECT_EQ (keyFile().loadFileAsString(), "alpha=0.5\n");
    }

    EXPECT_TRUE (changing.save (stored));
    EXPECT_EQ (keyFile().loadFileAsString(), "alpha=0.75\n");

    // Stuck again; then the lock file is replaced by a new one (made before the old one goes, so
    // it cannot reuse its inode), which someone else keeps: the full wait again.
    alpha = 0.25f;
    const auto lockFile = keyFile().getSiblingFile ("QIVTEST.settings.lock");
    {
        const LockHeldElsewhere lock (keyFile());
        ASSERT_TRUE (lock.locked);
        EXPECT_FALSE (changing.save (stored));
    }
    const auto newLockFile = keyFile().getSiblingFile ("new.lock");
    ASSERT_TRUE (newLockFile.create());
    ASSERT_EQ (::rename (raw (newLockFile), raw (lockFile)), 0);
    const LockHeldElsewhere lock (keyFile());
    ASSERT_TRUE (lock.locked);
    const auto [onNewFile, newFileWait] = secondsFor ([&] { return changing.save (stored); });
    EXPECT_FALSE (onNewFile);
    EXPECT_GE (newFileWait, fullWait * 0.9) << "a lock file made anew was taken for the stuck one";
}

// Each row makes flock behave as a file system's does while another process holds the lock for
// 300 ms. Where the lock can be had (a local disk; NFS, with the lock file open for writing) the
// save waits for that hold and lands; where the file system cannot lock at all it lands at once
// without the lock, the file whole; any other failure still gives the save up.
TEST_F (SettingsStoreTest, SavesLandWhetherTheFileSystemCanLockOrNot)
{
    struct Row
    {
        const char* what;
        SettingsStore::LockCall lockCall;
        bool saved;
        bool waits; // for the other hold, that is: the save took the lock
    };
    const Row rows[] = {
        { "a local disk", nullptr, true, true },
        { "NFS", nfsFlock, true, true },
        { "no reachable lock manager (ENOLCK)", failingFlock<ENOLCK>, true, false },
        { "no flock (EOPNOTSUPP)", failingFlock<EOPNOTSUPP>, true, false },
        { "no flock (EINVAL)", failingFlock<EINVAL>, true, false },
        { "EBADF on a lock file open for writing", failingFlock<EBADF>, false, false },
    };
    const std::string text ("# mine\nalpha=0.5\nbeta=0.25\n");

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        freshStore();
        const LockCallInPlace lockCall (r.lockCall);
        ASSERT_TRUE (keyFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (keyFile().replaceWithData (text.data(), text.size()));

        LockHeldElsewhere lock (keyFile());
        ASSERT_TRUE (lock.locked);
        auto release = std::async (std::launch::async, [&lock] { std::this_thread::sleep_for (std::chrono::milliseconds (300)); lock.release(); });

        juce::StringPairArray values, previous;
        values.set ("alpha", "0.75");
        previous.set ("alpha", "0.5");
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ (SettingsStore::setValues (key, values, previous), r.saved);
        const auto took = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        release.get();
        std::cout << r.what << ": the save " << (r.saved ? "landed" : "was given up") << " after " << took << " s\n";
        if (r.waits)
        {
            EXPECT_GE (took, 0.25) << "the save did not wait for the lock";
        }
        else
        {
            EXPECT_LT (took, 0.2);
        }

        EXPECT_EQ (bytesOf (keyFile()).toString().toStdString(), r.saved ? "# mine\nalpha=0.75\nbeta=0.25\n" : text);
        EXPECT_EQ (filesIn (keyFile().getParentDirectory()), "QIVTEST.settings,QIVTEST.settings.lock");
    }
}

// Something at the lock file's place that is not a regular file is left alone, as at the
// settings file's place: the save is given up at once, without opening it (a process waiting to
// read the pipe stays waiting), and nothing is replaced or created. Each save runs under a
// deadline, so a save that blocks fails the test instead of hanging it.
TEST_F (SettingsStoreTest, WhatIsNoRegularFileAtTheLockPathIsLeftAloneAndNeverBlocksASave)
{
    const auto dir = keyFile().getParentDirectory();
    const auto lockFile = keyFile().getSiblingFile ("QIVTEST.settings.lock");
    const auto elsewhere = qivtest::privateConfigHome().getChildFile ("elsewhere");
    const auto pipe = elsewhere.getChildFile ("pipe");

    struct Case
    {
        const char* what;
        bool settingsFile;
        std::function<void()> make;
        juce::File fifo; // the named pipe at the end of the lock path, if any
    };
    const Case cases[] = {
        { "a named pipe", true, [&] { ASSERT_EQ (::mkfifo (raw (lockFile), 0644), 0); }, lockFile },
        { "a named pipe, no settings file yet", false, [&] { ASSERT_EQ (::mkfifo (raw (lockFile), 0644), 0); }, lockFile },
        { "a link to a named pipe", true, [&] { ASSERT_EQ (::mkfifo (raw (pipe), 0644), 0);
                                                ASSERT_EQ (::symlink (raw (pipe), raw (lockFile)), 0); }, pipe },
        { "a folder", true, [&] { ASSERT_TRUE (lockFile.createDirectory()); }, {} },
        { "a link to the null device", true, [&] { ASSERT_EQ (::symlink ("/dev/null", raw (lockFile)), 0); }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        freshStore();
        ASSERT_TRUE (dir.createDirectory());
        ASSERT_TRUE (elsewhere.createDirectory());
        c.make();
        ASSERT_TRUE (! c.settingsFile || keyFile().replaceWithText ("alpha=0.5\n", false, false, "\n"));
        const auto lockBefore = PathState::of (lockFile);
        const auto pipeBefore = PathState::of (pipe);
        const auto settingsBefore = PathState::of (keyFile());
        const auto filesBefore = filesIn (dir);

        // Opening the pipe for writing would let this open return.
        std::future<int> reader;
        if (c.fifo != juce::File())
        {
            reader = std::async (std::launch::async, [&c] { return ::open (raw (c.fifo), O_RDONLY | O_CLOEXEC); });
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        const juce::Array<juce::File> pipes { lockFile, pipe };
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE (withinSeconds<bool> ([] { return SettingsStore::setValue (key + "\\alpha", "0.75"); }, pipes, "setValue"));
        const auto took = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        std::cout << c.what << " at the lock path: the save was given up after " << took << " s\n";
        EXPECT_LT (took, 0.2);

        if (reader.valid())
        {
            EXPECT_EQ (reader.wait_for (std::chrono::milliseconds (0)), std::future_status::timeout) << "the pipe was opened";
            if (const int fd = ::open (raw (c.fifo), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0)
                ::close (fd);
            if (const int fd = reader.get(); fd >= 0)
                ::close (fd);
        }

        EXPECT_TRUE (PathState::of (lockFile) == lockBefore);
        EXPECT_TRUE (PathState::of (pipe) == pipeBefore);
        EXPECT_TRUE (PathState::of (keyFile()) == settingsBefore);
        EXPECT_EQ (keyFile().loadFileAsString(), c.settingsFile ? "alpha=0.5\n" : "");
        EXPECT_EQ (filesIn (dir), filesBefore); // no settings file, no temporary file
    }
}

// A named pipe at the lock path that this user may not write would be opened for reading, which
// on a pipe waits for a writer unless it is told not to block: the save still returns at once.
TEST_F (SettingsStoreTest, APipeAtTheLockPathThisUserMayNotWriteNeverBlocksASave)
{
    const auto user = OtherUser::find();
    if (! user)
        GTEST_SKIP() << "no user other than root to run this as";
    ASSERT_TRUE (keyFile().getParentDirectory().createDirectory());
    user->ownSettingsFolder();
    ASSERT_TRUE (keyFile().replaceWithText ("alpha=0.5\n", false, false, "\n"));
    ASSERT_EQ (::chown (raw (keyFile()), user->uid, user->gid), 0);
    const auto lockFile = keyFile().getSiblingFile ("QIVTEST.settings.lock");
    ASSERT_EQ (::mkfifo (raw (lockFile), 0444), 0); // this process's: root's when run as root

    const auto problem = user->run ([&]() -> juce::String
    {
        if (::access (raw (lockFile), W_OK) == 0)
            return "skip: this user may write the pipe";
        // On a thread of its own that may stay blocked: the check's process ends all the same.
        auto done = std::make_shared<std::promise<bool>>();
        auto saved = done->get_future();
        std::thread ([done] { done->set_value (SettingsStore::setValue (key + "\\alpha", "0.75")); }).detach();
        if (saved.wait_for (std::chrono::seconds (5)) != std::future_status::ready)
            return "the save blocked";
        return saved.get() ? "the save was made" : "";
    });
    // A save blocked in this process (not run as root) is let go.
    ::chmod (raw (lockFile), 0644);
    if (const int fd = ::open (raw (lockFile), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0)
        ::close (fd);
    if (problem.startsWith ("skip: "))
        GTEST_SKIP() << problem;
    EXPECT_TRUE (problem.isEmpty()) << problem;

    struct stat info {};
    ASSERT_EQ (::lstat (raw (lockFile), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
    EXPECT_EQ (keyFile().loadFileAsString(), "alpha=0.5\n");
    EXPECT_EQ (filesIn (keyFile().getParentDirectory()), "QIVTEST.settings,QIVTEST.settings.lock");
}
