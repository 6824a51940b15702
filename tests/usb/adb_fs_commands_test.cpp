// The exact commands AdbFs sends to the phone's shell, and what it refuses to send at all.
#include "fake_adb_native.h"
#include "run_task.h"

#include "usb/platform/adb_fs.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

namespace tavelo::usb {
namespace {

using tavelo::test::runTask;

class AdbFsCommands : public ::testing::Test {
protected:
    std::shared_ptr<test::FakeAdbNative> _native = std::make_shared<test::FakeAdbNative>();
    // A phone of each test's own: the folders to sweep are remembered per phone for the whole run.
    AdbFs _fs{AdbClient(QStringLiteral("/keys"), _native),
        QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name())};
};

TEST_F(AdbFsCommands, EachOperationIsOneQuotedCommand)
{
    runTask(_fs.list(QStringLiteral("/sdcard/it's")));
    runTask(_fs.stat(QStringLiteral("/sdcard/a b")));
    EXPECT_TRUE(runTask(_fs.remove(QStringLiteral("/sdcard/$x"), false)));
    EXPECT_TRUE(runTask(_fs.remove(QStringLiteral("/sdcard/`x`"), true)));
    EXPECT_TRUE(runTask(_fs.move(QStringLiteral("/sdcard/a"), QStringLiteral("/sdcard/-b"))));
    EXPECT_TRUE(runTask(_fs.copy(QStringLiteral("/sdcard/a"), QStringLiteral("/sdcard/b"))));
    EXPECT_TRUE(runTask(_fs.makeDirectory(QStringLiteral("/sdcard/n/m"))));
    EXPECT_EQ(runTask(_fs.sweepPartials()), 0); // no upload went anywhere: nothing to sweep, nothing sent
    EXPECT_EQ(_native->commands,
        (QStringList{
            "find -L '/sdcard/it'\"'\"'s' -maxdepth 1 -mindepth 1 ! -name '*\n*' -exec stat -L -c '%n|%s|%Y|%F' "
            "{} + 2>/dev/null",
            "stat -L -c '%n|%s|%Y|%F' '/sdcard/a b' 2>/dev/null",
            "rm -f '/sdcard/$x'",
            "rm -rf '/sdcard/`x`'",
            "mv -f '/sdcard/a' '/sdcard/-b'",
            "cp -r '/sdcard/a' '/sdcard/b'",
            "mkdir -p '/sdcard/n/m'",
        }));
}

TEST_F(AdbFsCommands, TheStorageRootIsNeverDeletedOrMovedNorTheStagingFolderReached)
{
    for (const char* root :
        {"/sdcard", "/sdcard/", "//sdcard", "/sdcard/.", "/sdcard/DCIM/..", "/", "/..", "/sdcard/../"}) {
        EXPECT_FALSE(runTask(_fs.remove(QString::fromLatin1(root), true))) << root;
        EXPECT_FALSE(runTask(_fs.move(QString::fromLatin1(root), QStringLiteral("/sdcard/x")))) << root;
    }
    // Relative paths (which could read as options) and paths with NUL never reach the shell either.
    EXPECT_FALSE(runTask(_fs.remove(QStringLiteral("-rf"), true)));
    EXPECT_FALSE(runTask(_fs.move(QStringLiteral("/sdcard/a"), QStringLiteral("--help"))));
    EXPECT_FALSE(runTask(_fs.makeDirectory(QStringLiteral("/sdcard/a") + QChar(u'\0') + QStringLiteral("b"))));
    EXPECT_TRUE(runTask(_fs.list(QStringLiteral("sdcard"))).isEmpty());
    // Nor the staging folder under any spelling, or anything in it; and a copy of the root would carry it along.
    for (const char* staging : {"/sdcard/.tavelo-staging", "/sdcard/.Tavelo-Staging/.0123456789ab.tavelo-part",
             "/sdcard/DCIM/../.TAVELO-STAGING/"}) {
        const QString path = QString::fromLatin1(staging);
        const QString other = QStringLiteral("/sdcard/x");
        EXPECT_FALSE(runTask(_fs.stat(path))) << staging;
        EXPECT_TRUE(runTask(_fs.list(path)).isEmpty()) << staging;
        EXPECT_FALSE(runTask(_fs.remove(path, true))) << staging;
        EXPECT_FALSE(runTask(_fs.move(path, other)) || runTask(_fs.move(other, path))) << staging;
        EXPECT_FALSE(runTask(_fs.copy(path, other)) || runTask(_fs.copy(other, path))) << staging;
        EXPECT_EQ(runTask(_fs.rename(other, path)), RenameOutcome::failed) << staging;
        EXPECT_FALSE(runTask(_fs.makeDirectory(path + QStringLiteral("/y")))) << staging;
        EXPECT_FALSE(runTask(_fs.write(path + QStringLiteral("/y"), std::make_unique<MemoryByteSource>("y"))));
    }
    EXPECT_FALSE(runTask(_fs.copy(QStringLiteral("/sdcard"), QStringLiteral("/sdcard/x"))));
    EXPECT_TRUE(_native->commands.isEmpty()) << _native->commands.join('\n').toStdString();
    EXPECT_TRUE(_native->pushes.isEmpty());

    // Below the root is fine.
    EXPECT_TRUE(runTask(_fs.remove(QStringLiteral("/sdcard/DCIM"), true)));
    EXPECT_TRUE(runTask(_fs.move(QStringLiteral("/sdcard/DCIM"), QStringLiteral("/sdcard/Pictures"))));
}

TEST_F(AdbFsCommands, ResultsFromScriptedOutput)
{
    // A listing keeps only direct children and hides staging files.
    _native->shellReplies.push_back(AdbResult{1,
        "/sdcard/d/photo.jpg|3|1|regular file\n"
        "/sdcard/d/photo.jpg.tavelo-part|2|1|regular file\n"
        "/sdcard/elsewhere|1|1|regular file\n"
        "/sdcard/d/Sub|4096|1|directory\n",
        QString()});
    QStringList names;
    for (const auto& e : runTask(_fs.list(QStringLiteral("/sdcard/d/"))))
        names << e.name();
    EXPECT_EQ(names, (QStringList{"Sub", "photo.jpg"}));

    // stat: none on a non-zero exit, or when the output names another path.
    _native->shellReplies.push_back(AdbResult{1, "/sdcard/x|1|1|regular file\n", QString()});
    EXPECT_FALSE(runTask(_fs.stat(QStringLiteral("/sdcard/x"))));
    _native->shellReplies.push_back(AdbResult{0, "/sdcard/y|1|1|regular file\n", QString()});
    EXPECT_FALSE(runTask(_fs.stat(QStringLiteral("/sdcard/x"))));
    _native->shellReplies.push_back(AdbResult{0, "/sdcard/x|5|1|regular file\n", QString()});
    EXPECT_EQ(runTask(_fs.stat(QStringLiteral("/sdcard/x")))->size, 5);

    // Failing commands are false.
    _native->shellReplies.push_back(AdbResult{1, QString(), QStringLiteral("mkdir: Permission denied")});
    EXPECT_FALSE(runTask(_fs.makeDirectory(QStringLiteral("/sdcard/n"))));
    EXPECT_EQ(runTask(_fs.readHead(QStringLiteral("/sdcard/x"))).size(), 65536);
}

TEST_F(AdbFsCommands, EveryUploadStagesUnderANameOfItsOwnAndTheSweepTakesOnlyOurs)
{
    _native->pushFails = true;
    EXPECT_FALSE(runTask(_fs.writeFile(QStringLiteral("/sdcard/d/a.txt"), QStringLiteral("/tmp/local"))));
    _native->pushFails = false;
    _native->shellReplies.push_back(AdbResult{1, QString(), QString()}); // the rename fails
    EXPECT_FALSE(runTask(_fs.writeFile(QStringLiteral("/sdcard/d/a.txt"), QStringLiteral("/tmp/local"))));
    EXPECT_TRUE(runTask(_fs.writeFile(QStringLiteral("/sdcard/d/a.txt"), QStringLiteral("/tmp/local"))));

    // Three staging names in the staging folder, each a different one.
    const QRegularExpression push(
        QStringLiteral("^/tmp/local -> (/sdcard/\\.tavelo-staging/\\.[0-9a-f]{12}\\.tavelo-part)$"));
    QStringList staged;
    for (const QString& line : _native->pushes) {
        const auto m = push.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        staged << m.captured(1);
    }
    ASSERT_EQ(staged.size(), 3);
    EXPECT_EQ(QSet<QString>(staged.begin(), staged.end()).size(), 3);
    const auto rename = [](const QString& from) {
        return "mkdir -p '/sdcard/d' && [ ! -d '/sdcard/d/a.txt' ] && mv -f '" + from + "' '/sdcard/d/a.txt'";
    };
    const auto cleanup = [](const QString& from) { return "rm -f '" + from + "'"; };
    EXPECT_EQ(
        _native->commands, (QStringList{cleanup(staged[0]), rename(staged[1]), cleanup(staged[1]), rename(staged[2])}));

    // The sweep looks in that folder only, for our names only, and counts what it deleted.
    _native->commands.clear();
    _native->shellReplies.push_back(AdbResult{0,
        "/sdcard/.tavelo-staging/.0123456789ab.tavelo-part\n  \n/sdcard/.tavelo-staging/.ba9876543210.tavelo-part\n",
        QString()});
    EXPECT_EQ(runTask(_fs.sweepPartials()), 2);
    EXPECT_EQ(_native->commands,
        QStringList{"find '/sdcard/.tavelo-staging' -maxdepth 1 -type f -name '."
            + QStringLiteral("[0-9a-f]").repeated(12) + ".tavelo-part' -print -delete 2>/dev/null"});
    EXPECT_EQ(runTask(_fs.sweepPartials()), 0); // swept: the folder is forgotten
    EXPECT_EQ(_native->commands.size(), 1);
}

// The folders that uploads staged into are written down before the push, so that a later run sweeps what an
// interrupted one left (earlier versions staged beside the target); a swept folder is forgotten.
TEST_F(AdbFsCommands, TheJournalCarriesStagingFoldersAcrossRuns)
{
    const QString serial = _fs.serial();
    QStringList saved;
    AdbFs::setStagingJournal({.load =
                                  [&] {
                                      return QStringList{serial, QStringLiteral("/sdcard/from last run")};
                                  },
        .save = [&](const QStringList& pairs) { saved = pairs; }});
    _native->shellReplies.push_back(
        AdbResult{0, QStringLiteral("/sdcard/from last run/.0123456789ab.tavelo-part\n"), QString()});
    EXPECT_EQ(runTask(_fs.sweepPartials()), 1);
    ASSERT_EQ(_native->commands.size(), 1);
    EXPECT_TRUE(_native->commands[0].startsWith("find '/sdcard/from last run' -maxdepth 1 "))
        << _native->commands[0].toStdString();
    EXPECT_FALSE(saved.contains(QStringLiteral("/sdcard/from last run")));

    _native->pushFails = true; // written down even when the push then fails
    EXPECT_FALSE(runTask(_fs.writeFile(QStringLiteral("/sdcard/New/a.txt"), QStringLiteral("/tmp/local"))));
    EXPECT_EQ(saved, (QStringList{serial, QStringLiteral("/sdcard/.tavelo-staging")}));
    AdbFs::setStagingJournal({});
}

} // namespace
} // namespace tavelo::usb
