/*
 * Checks how a finished partial file gets its final name. The first test promotes real files in a
 * temporary folder and reads back both the new file and the ones already there, so a replaced file
 * would show. The others call the naming function alone, with names at or near the byte limit.
 */
#include "platform/partial_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Returns nothing because ASSERT_TRUE needs a void function; a failed open ends only this helper,
// not the calling test. The file closes on return, so the data is there for the next step.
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
    // The number goes before the last dot, but a leading dot starts no extension. The "%2" in a
    // name must come through as plain text, not as a placeholder.
    for (auto [name, numbered] : {std::pair{"archive.tar.gz", "archive.tar (2).gz"}, std::pair{"README", "README (2)"},
             std::pair{".bashrc", ".bashrc (2)"}, std::pair{"a.b.", "a.b (2)."}, std::pair{"50%2.txt", "50%2 (2).txt"}})
        EXPECT_EQ(tavelo::numberedFileName(name, 2, 255), numbered);

    QTemporaryDir dir;
    writePartialTestFile(dir.filePath("f.txt"), "old");
    writePartialTestFile(dir.filePath("f (2).txt"), "old 2");
    writePartialTestFile(dir.filePath("f.txt.tavelopart"), "new");
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    // Both f.txt and f (2).txt are taken, so 3 is the first free number.
    EXPECT_EQ(tavelo::promotePartial(dir.filePath("f.txt.tavelopart"), dir.filePath("f.txt"), when),
        dir.filePath("f (3).txt"));
    EXPECT_EQ(readPartialTestFile(dir.filePath("f.txt")), "old");
    EXPECT_EQ(readPartialTestFile(dir.filePath("f (3).txt")), "new");
    EXPECT_EQ(QFileInfo(dir.filePath("f (3).txt")).lastModified().toMSecsSinceEpoch(), 1'700'000'000'123);
    EXPECT_EQ(tavelo::promotePartial(dir.filePath("gone.tavelopart"), dir.filePath("gone"), when), std::nullopt);

    // A name as long as the folder takes, taken: the copy gets a numbered name that fits.
    const QString longest = QString(248, u'n') + "-ü.bin"; // 255 bytes
    writePartialTestFile(dir.filePath(longest), "old");
    writePartialTestFile(dir.filePath("long.tavelopart"), "new");
    // " (2)" and ".bin" take 8 of the 255 bytes, which leaves 247 for the base: the "-ü" and one
    // "n" go.
    const QString numbered = QString(247, u'n') + " (2).bin";
    EXPECT_EQ(
        tavelo::promotePartial(dir.filePath("long.tavelopart"), dir.filePath(longest), when), dir.filePath(numbered));
    EXPECT_EQ(readPartialTestFile(dir.filePath(numbered)), "new");
    EXPECT_EQ(readPartialTestFile(dir.filePath(longest)), "old");

    // A link standing at the partial name is never moved into place.
    ASSERT_TRUE(QFile::link(dir.filePath("f.txt"), dir.filePath("g.txt.tavelopart")));
    // The link points to an existing file, so a check that followed it would find nothing wrong.
    EXPECT_EQ(tavelo::promotePartial(dir.filePath("g.txt.tavelopart"), dir.filePath("g.txt"), when), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("g.txt")));
}

// A numbered name fits the name limit however long the name: its base is shortened at a whole character, and its
// extension and number stay. A name that fits with its number is only numbered.
TEST(PartialFilePromotion, ANumberedNameFitsTheNameLimitAndKeepsItsExtensionAndNumber)
{
    constexpr qsizetype kLimit = 255;
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // 4 bytes, two UTF-16 units
    struct Case {
        const char* what;
        QString name;
        QString ext;
    };
    const Case cases[] = {
        {"250 ASCII bytes with an extension", QString(246, u'a') + ".txt", ".txt"},
        {"255 ASCII bytes with an extension", QString(251, u'a') + ".txt", ".txt"},
        {"252 ASCII bytes without one", QString(252, u'b'), ""},
        {"255 ASCII bytes of a hidden name", "." + QString(254, u'c'), ""},
        {"255 bytes of two-byte letters", QString(125, QChar(0xE9)) + ".jpeg", ".jpeg"},
        {"255 bytes of three-byte characters", QString(84, QChar(0x4E2D)) + ".md", ".md"},
        {"252 bytes of surrogate pairs with an extension", emoji.repeated(62) + ".png", ".png"},
        {"255 bytes of surrogate pairs without one", "abc" + emoji.repeated(63), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype nameBytes = c.name.toUtf8().size();
        ASSERT_GE(nameBytes, 250);
        ASSERT_LE(nameBytes, kLimit);
        const QString base = c.name.left(c.name.size() - c.ext.size());
        // The numbers add 4, 5 and 7 bytes. A 250-byte name thus becomes 254, exactly 255, or 257
        // and has to be shortened.
        for (int n : {2, 10, 9999}) {
            const QString suffix = QStringLiteral(" (%1)").arg(n) + c.ext;
            const QString numbered = tavelo::numberedFileName(c.name, n, kLimit);
            const qsizetype bytes = numbered.toUtf8().size();
            EXPECT_LE(bytes, kLimit) << n;
            EXPECT_TRUE(numbered.endsWith(suffix)) << n;
            const QString stem = numbered.left(numbered.size() - suffix.size());
            EXPECT_TRUE(base.startsWith(stem)) << n;
            // Half a surrogate pair has no valid UTF-8 form, so it would not survive the round
            // trip.
            EXPECT_EQ(QString::fromUtf8(numbered.toUtf8()), numbered) << n << ": a character cut in two";
            // The suffix is plain ASCII, so its length is also its byte count. When shortening, at
            // most 3 bytes may stay unused, since the longest character takes 4: 61 emoji with "
            // (2).png" make 252.
            if (nameBytes + suffix.size() - c.ext.size() <= kLimit)
                EXPECT_EQ(stem, base) << n;
            else
                EXPECT_GT(bytes, kLimit - 4) << n << ": shortened by more than one character";
        }
    }
    // An extension that leaves no room for one character of the base is shortened with the rest of the name.
    EXPECT_EQ(tavelo::numberedFileName("x." + QString(253, u'e'), 2, kLimit), "x." + QString(249, u'e') + " (2)");
}
