// What a send picks up from the paths a user gave, and which peer-named paths stay inside a folder.
#include "services/transfers/transfer_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>

namespace tavelo::lan {
namespace {

// Creates the parent folders first, so a test can lay out a tree by naming its files. Without
// content it still leaves an empty file.
void touch(const QString& path, const QByteArray& content = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// The target comes first, as in create_symlink, and need not exist, which is how a dangling link
// is made. A failure throws and ends the test.
void link(const QString& target, const QString& at)
{
    std::filesystem::create_symlink(target.toStdString(), at.toStdString());
}

TEST(ExpandSendPaths, FilesAndFoldersInOrderWithoutLinks)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    touch(root + "/single.txt");
    touch(root + "/Album/b.jpg");
    touch(root + "/Album/a b/ü.png");
    touch(root + "/Album/empty.bin");
    touch(root + "/outside.txt");
    link(root + "/outside.txt", root + "/Album/link.txt");
    // Points back at the folder that contains it, so a walk that followed links would go round in
    // circles.
    link(root + "/Album", root + "/Album/loop");
    link(root + "/outside.txt", root + "/top-link.txt");

    // The slash after Album must not cost the folder its name: results still begin with "Album/".
    // The missing path and the link given directly are left out without an error, and single.txt,
    // given twice, is returned twice.
    const QList<SendPath> got = expandSendPaths(
        {root + "/single.txt", root + "/Album/", root + "/missing", root + "/top-link.txt", root + "/single.txt"});
    const QList<SendPath> want{{root + "/single.txt", "single.txt"}, {root + "/Album/a b/ü.png", "Album/a b/ü.png"},
        {root + "/Album/b.jpg", "Album/b.jpg"}, {root + "/Album/empty.bin", "Album/empty.bin"},
        {root + "/single.txt", "single.txt"}};
    ASSERT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i) {
        // Cleaned before comparing, because the trailing slash given above may leave a doubled
        // separator in the path.
        EXPECT_EQ(QDir::cleanPath(got[i].path), want[i].path) << i;
        EXPECT_EQ(got[i].relativeName, want[i].relativeName) << i;
    }
}

TEST(PathContainment, PeerNamedPaths)
{
    QTemporaryDir dir;
    const QString share = dir.path() + "/share";
    touch(share + "/docs/a.txt");
    touch(dir.path() + "/secret.txt");
    link(dir.path() + "/secret.txt", share + "/escape");
    link(dir.path(), share + "/escape-dir");
    link(share + "/docs", share + "/inner");
    link(dir.path() + "/nowhere", share + "/dangling");
    // The temporary folder may itself lie behind a link, and accepted paths come back with links
    // resolved, so the expected values start from the real path.
    const QString realShare = QFileInfo(share).canonicalFilePath();

    struct Case {
        const char* target;
        bool mustExist;
        std::optional<QString> want;
    };
    // docs/new.txt appears twice to show mustExist: refused when the file has to be there,
    // resolved when it may be created. What counts is where a path ends up, so inner/a.txt passes
    // through its link to docs, escape-dir/new.txt is refused although it does not exist yet, and
    // a dangling link is refused even when nothing has to exist.
    const Case cases[] = {
        {"", true, realShare}, {"docs/a.txt", true, realShare + "/docs/a.txt"},
        {"docs/../docs/a.txt", true, realShare + "/docs/a.txt"}, {"docs/new.txt", true, std::nullopt},
        {"docs/new.txt", false, realShare + "/docs/new.txt"},
        {"new/deeper/file", false, realShare + "/new/deeper/file"}, {"../secret.txt", true, std::nullopt},
        {"docs/../../secret.txt", false, std::nullopt}, {"escape", true, std::nullopt},
        {"escape-dir/secret.txt", true, std::nullopt}, {"escape-dir/new.txt", false, std::nullopt},
        {"inner/a.txt", true, realShare + "/docs/a.txt"}, {"dangling", false, std::nullopt},
        {"docs/a\nb.txt", false, std::nullopt}, {"docs/a\x01.txt", false, std::nullopt},
        {"docs\\..\\..\\secret.txt", false, realShare + "/docs\\..\\..\\secret.txt"}, // one odd file name here
    };
    for (const Case& c : cases) {
        const QString target = share + u'/' + QString::fromUtf8(c.target);
        EXPECT_EQ(resolveWithin(share, target, c.mustExist), c.want) << c.target;
    }
    // Built apart from the table, because a const char* ends at its first zero. The part before
    // the zero names a real file, so a path cut there would wrongly resolve.
    const QString withNul = share + QStringLiteral("/docs/a.txt") + QChar(0) + QStringLiteral("x");
    EXPECT_EQ(resolveWithin(share, withNul), std::nullopt);
    EXPECT_EQ(resolveWithin(share, "/etc/passwd"), std::nullopt);
    EXPECT_EQ(resolveWithin(share, share + "/" + QString(300, u'n'), false), std::nullopt); // longer than a name may be

    // /a/bc begins with the same characters as /a/b but is a sibling, and /a/b/../c comes down to
    // /a/c. The root already ends in a separator, so adding another before comparing would match
    // nothing.
    EXPECT_TRUE(isPathWithin("/a/b", "/a/b"));
    EXPECT_TRUE(isPathWithin("/a/b/", "/a/b/c/../d"));
    EXPECT_FALSE(isPathWithin("/a/b", "/a/bc"));
    EXPECT_FALSE(isPathWithin("/a/b", "/a/b/../c"));
    EXPECT_TRUE(isPathWithin("/", "/anything"));
}

// Every name a received file can have gets a partial file whose name fits too; short names keep the plain suffix.
TEST(PartialFile, ItsNameFitsForAnyNameTheFileCanHave)
{
    EXPECT_EQ(partialFileOf("/dl/a b.txt"), "/dl/a b.txt.tavelopart");
    const QString fits = QString(244, u'x'); // 244 + 11 = 255 bytes
    EXPECT_EQ(partialFileOf("/dl/" + fits), "/dl/" + fits + ".tavelopart");
    const QString longest = QString(250, u'x') + "-€.b"; // 255 bytes, the euro sign three of them
    const QString other = QString(250, u'x') + "-€.c";
    // The last name is 84 euro signs of three bytes each and an x: 253 bytes, and 264 with the
    // suffix, so it must be shortened without splitting a sign.
    for (const QString& name : {longest, other, QString(84, QChar(0x20AC)) + "x"}) {
        const QString partial = partialFileOf("/dl/sub/" + name);
        EXPECT_TRUE(partial.startsWith("/dl/sub/")) << partial.toStdString();
        EXPECT_TRUE(partial.endsWith(".tavelopart"));
        // mid(8) skips "/dl/sub/". The limit applies to encoded bytes, not characters.
        EXPECT_LE(QFile::encodeName(partial.mid(8)).size(), kMaxFileNameBytes) << partial.toStdString();
        EXPECT_FALSE(partial.contains(QChar(0xFFFD))) << "a character cut in two";
        EXPECT_EQ(partialFileOf("/dl/sub/" + name), partial); // the same every time
    }
    // The two names differ in their last character alone, which is easily lost in shortening.
    // Equal results would make two downloads share one partial file.
    EXPECT_NE(partialFileOf("/dl/" + longest), partialFileOf("/dl/" + other));
}

} // namespace
} // namespace tavelo::lan
