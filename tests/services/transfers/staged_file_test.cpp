// A file staged beside its final name: nothing reaches the final name until it is committed whole, and links at
// the final name or at a peer-named parent never redirect the write.
#include "services/connections/staged_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>

namespace tavelo::lan {
namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void put(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QStringList names(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(StagedFile, ReplacesTheFinalNameOnlyWhenCommitted)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("file.txt");
    put(target, "original");

    auto dropped = StagedFile::create(target, false);
    ASSERT_TRUE(dropped);
    ASSERT_TRUE(dropped->write("partial", 7));
    EXPECT_EQ(names(dir.path()).size(), 2); // the staged file stands beside the original
    EXPECT_EQ(contents(target), "original");
    dropped.reset(); // never committed: removed
    EXPECT_EQ(names(dir.path()), QStringList{"file.txt"});

    auto staged = StagedFile::create(target, false);
    ASSERT_TRUE(staged->write("new ", 4) && staged->write("content", 7));
    EXPECT_EQ(staged->written(), 11);
    EXPECT_EQ(contents(target), "original");
    ASSERT_TRUE(staged->commit());
    EXPECT_EQ(contents(target), "new content");
    EXPECT_EQ(names(dir.path()), QStringList{"file.txt"});
}

TEST(StagedFile, LinksNeverRedirectTheWrite)
{
    QTemporaryDir dir;
    const QString outside = dir.filePath("outside.txt");
    put(outside, "keep");
    QDir().mkpath(dir.filePath("real"));
    std::filesystem::create_symlink(outside.toStdString(), dir.filePath("real/link.txt").toStdString());
    std::filesystem::create_symlink(dir.filePath("real").toStdString(), dir.filePath("alias").toStdString());

    // A link at the final name is replaced by the file, its target untouched.
    auto staged = StagedFile::create(dir.filePath("real/link.txt"), false);
    ASSERT_TRUE(staged && staged->write("data", 4) && staged->commit());
    EXPECT_FALSE(QFileInfo(dir.filePath("real/link.txt")).isSymLink());
    EXPECT_EQ(contents(dir.filePath("real/link.txt")), "data");
    EXPECT_EQ(contents(outside), "keep");

    // A parent folder that is a link: refused for peer-named paths, followed for the user's own.
    QString error;
    EXPECT_FALSE(StagedFile::create(dir.filePath("alias/x"), false, &error));
    EXPECT_FALSE(error.isEmpty());
    auto followed = StagedFile::create(dir.filePath("alias/x"), true);
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->parentRealPath(), QFileInfo(dir.filePath("real")).canonicalFilePath());
    EXPECT_FALSE(StagedFile::create(dir.filePath("missing/x"), true));
}

} // namespace
} // namespace tavelo::lan
