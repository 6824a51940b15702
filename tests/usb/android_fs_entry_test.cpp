// The stat-line parser on captured phone output, and the order of a listing.
#include "usb/domain/android_fs_entry.h"

#include <gtest/gtest.h>

namespace tavelo::usb {
namespace {

// Turns lines of path, size, seconds and type into entries, first one line at a time and then as a
// whole listing that is sorted afterwards. A path may contain the separator, so only the last
// three bars divide the line: "/sdcard/a|b.txt|12|1700000000|regular file" has four bars, and the
// first stays in the path.
TEST(StatLine, ParsesTheFourFieldsAndKeepsBarsInNames)
{
    const auto e = AndroidFsEntry::parseStatLine(u"/sdcard/a|b.txt|12|1700000000|regular file");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->path, QStringLiteral("/sdcard/a|b.txt"));
    EXPECT_EQ(e->name(), QStringLiteral("a|b.txt"));
    EXPECT_EQ(e->size, 12);
    EXPECT_EQ(e->modified.toMSecsSinceEpoch(), 1700000000000);
    EXPECT_EQ(e->modified.timeSpec(), Qt::LocalTime);
    EXPECT_FALSE(e->isDirectory);
    EXPECT_FALSE(e->isSymlink);
    EXPECT_EQ(e->toString(), QStringLiteral("AndroidFsEntry(/sdcard/a|b.txt, 12, dir=false)"));

    // Blanks around the line and its numbers and the carriage return at the end are dropped. The
    // path keeps its closing slash, while name() leaves it out.
    const auto dir = AndroidFsEntry::parseStatLine(u"  /sdcard/DCIM/|3452 | 1690000000 | directory \r");
    ASSERT_TRUE(dir);
    EXPECT_EQ(dir->path, QStringLiteral("/sdcard/DCIM/"));
    EXPECT_EQ(dir->name(), QStringLiteral("DCIM"));
    EXPECT_TRUE(dir->isDirectory);
    EXPECT_EQ(dir->toString(), QStringLiteral("AndroidFsEntry(/sdcard/DCIM/, 3452, dir=true)"));
    // A name that ends in spaces keeps them: "a" and "a " are two files.
    EXPECT_EQ(AndroidFsEntry::parseStatLine(u"/sdcard/a  |1|1|regular file")->path, QStringLiteral("/sdcard/a  "));

    const auto link = AndroidFsEntry::parseStatLine(u"/sdcard/l|7|1|symbolic link");
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->isSymlink);
    // The type word describes the link itself, so a link is not listed as a directory.
    EXPECT_FALSE(link->isDirectory);
    // Other type words are plain files.
    const auto empty = AndroidFsEntry::parseStatLine(u"/sdcard/e|0|1|regular empty file");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->isDirectory);
    EXPECT_FALSE(empty->isSymlink);
}

TEST(StatLine, SkipsLinesThatDoNotParse)
{
    // Each line breaks one rule, such as a missing field, a size or time that is no whole number,
    // or a path that is empty or lacks its leading slash. In the last two, 9223372036854776
    // seconds times 1000 is 9223372036854776000, which is 193 above the largest 64-bit value, and
    // the negative one falls below the smallest.
    for (const char16_t* line : {u"", u"   ", u"/sdcard/x|12|regular file", u"/sdcard/x|twelve|1700000000|regular file",
             u"/sdcard/x|12|17000.5|regular file", u"sdcard/x|12|1700000000|regular file",
             u"|12|1700000000|regular file", u"stat: '/sdcard/x': No such file or directory",
             // seconds whose milliseconds overflow
             u"/sdcard/x|12|9223372036854776|regular file", u"/sdcard/x|12|-9223372036854776|regular file"})
        EXPECT_FALSE(AndroidFsEntry::parseStatLine(line)) << QString::fromUtf16(line).toStdString();
}

TEST(StatOutput, KeepsTheLinesThatParseAndSortsFoldersFirst)
{
    // Captured from a phone's toybox find/stat, with a noise line mixed in.
    const QString output = QStringLiteral("/sdcard/zeta.txt|5|1700000001|regular file\n"
                                          "/sdcard/Music|4096|1700000002|directory\n"
                                          "find: /sdcard/secret: Permission denied\n"
                                          "/sdcard/alpha.JPG|10|1700000003|regular file\n"
                                          "/sdcard/DCIM|4096|1700000004|directory\n"
                                          "/sdcard/Beta.txt|0|1700000005|regular empty file\n");
    QList<AndroidFsEntry> entries = AndroidFsEntry::parseStatOutput(output);
    // Six lines go in and five entries come out: the "Permission denied" line is dropped without
    // losing the lines after it.
    ASSERT_EQ(entries.size(), 5);
    sortListing(entries);
    QStringList names;
    for (const auto& e : entries)
        names << e.name();
    // Folders come first, then names without regard to case. By plain character codes "Beta.txt"
    // would stand before "alpha.JPG", as capitals sort lower.
    EXPECT_EQ(names, (QStringList{"DCIM", "Music", "alpha.JPG", "Beta.txt", "zeta.txt"}));
}

} // namespace
} // namespace tavelo::usb
