#include "platform/partial_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

void writePartialTestFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray readPartialTestFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(PartialFilePromotion, NumberedNamesAndPromotionNeverReplaceAFile)
{
    for (auto [name, numbered] : {std::pair{"archive.tar.gz", "archive.tar (2).gz"}, std::pair{"README", "README (2)"},
             std::pair{".bashrc", ".bashrc (2)"}, std::pair{"a.b.", "a.b (2)."}})
        EXPECT_EQ(tavelo::numberedFileName(name, 2), numbered);

    QTemporaryDir dir;
    writePartialTestFile(dir.filePath("f.txt"), "old");
    writePartialTestFile(dir.filePath("f (2).txt"), "old 2");
    writePartialTestFile(dir.filePath("f.txt.tavelopart"), "new");
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    EXPECT_EQ(tavelo::promotePartial(dir.filePath("f.txt.tavelopart"), dir.filePath("f.txt"), when),
        dir.filePath("f (3).txt"));
    EXPECT_EQ(readPartialTestFile(dir.filePath("f.txt")), "old");
    EXPECT_EQ(readPartialTestFile(dir.filePath("f (3).txt")), "new");
    EXPECT_EQ(QFileInfo(dir.filePath("f (3).txt")).lastModified().toMSecsSinceEpoch(), 1'700'000'000'123);
    EXPECT_EQ(tavelo::promotePartial(dir.filePath("gone.tavelopart"), dir.filePath("gone"), when), std::nullopt);

    // A link standing at the partial name is never moved into place.
    ASSERT_TRUE(QFile::link(dir.filePath("f.txt"), dir.filePath("g.txt.tavelopart")));
    EXPECT_EQ(tavelo::promotePartial(dir.filePath("g.txt.tavelopart"), dir.filePath("g.txt"), when), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("g.txt")));
}
