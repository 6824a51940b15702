// The exact commands AdbFs sends to the phone's shell, and what it refuses to send at all.
#include "fake_adb_native.h"
#include "run_task.h"

#include "usb/platform/adb_fs.h"

#include <gtest/gtest.h>

namespace tavelo::usb {
namespace {

using tavelo::test::runTask;

class AdbFsCommands : public ::testing::Test {
protected:
    std::shared_ptr<test::FakeAdbNative> _native = std::make_shared<test::FakeAdbNative>();
    AdbFs _fs{AdbClient(QStringLiteral("/keys"), _native), QStringLiteral("phone")};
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
    runTask(_fs.sweepPartials());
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
            "find '/sdcard' -name '*.tavelo-part' -type f -print -delete 2>/dev/null",
        }));
}

TEST_F(AdbFsCommands, TheStorageRootIsNeverDeletedOrMoved)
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
    EXPECT_TRUE(_native->commands.isEmpty()) << _native->commands.join('\n').toStdString();

    // Below the root is fine.
    EXPECT_TRUE(runTask(_fs.remove(QStringLiteral("/sdcard/DCIM"), true)));
    EXPECT_TRUE(runTask(_fs.move(QStringLiteral("/sdcard/DCIM"), QStringLiteral("/sdcard/Pictures"))));
}

TEST_F(AdbFsCommands, ResultsFromScriptedOutput)
{
    // A listing keeps only direct children and hides partial uploads.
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

    // The sweep counts non-blank lines, and 0 when find failed.
    _native->shellReplies.push_back(AdbResult{0, "/sdcard/a.tavelo-part\n  \n/sdcard/b/c.tavelo-part\n", QString()});
    EXPECT_EQ(runTask(_fs.sweepPartials()), 2);
    _native->shellReplies.push_back(AdbResult{1, "/sdcard/a.tavelo-part\n", QString()});
    EXPECT_EQ(runTask(_fs.sweepPartials()), 0);

    // Failing commands are false.
    _native->shellReplies.push_back(AdbResult{1, QString(), QStringLiteral("mkdir: Permission denied")});
    EXPECT_FALSE(runTask(_fs.makeDirectory(QStringLiteral("/sdcard/n"))));
    EXPECT_EQ(runTask(_fs.readHead(QStringLiteral("/sdcard/x"))).size(), 65536);
}

TEST_F(AdbFsCommands, AFailedUploadRemovesItsPartialFile)
{
    _native->pushFails = true;
    EXPECT_FALSE(runTask(_fs.writeFile(QStringLiteral("/sdcard/a.txt"), QStringLiteral("/tmp/local"))));
    _native->pushFails = false;
    _native->shellReplies.push_back(AdbResult{1, QString(), QString()}); // the rename fails
    EXPECT_FALSE(runTask(_fs.writeFile(QStringLiteral("/sdcard/a.txt"), QStringLiteral("/tmp/local"))));
    EXPECT_TRUE(runTask(_fs.writeFile(QStringLiteral("/sdcard/a.txt"), QStringLiteral("/tmp/local"))));
    EXPECT_EQ(_native->pushes, QStringList(3, QStringLiteral("/tmp/local -> /sdcard/a.txt.tavelo-part")));
    const QString rename = "[ ! -d '/sdcard/a.txt' ] && mv -f '/sdcard/a.txt.tavelo-part' '/sdcard/a.txt'";
    const QString cleanup = "rm -f '/sdcard/a.txt.tavelo-part'";
    EXPECT_EQ(_native->commands, (QStringList{cleanup, rename, cleanup, rename}));
}

} // namespace
} // namespace tavelo::usb
