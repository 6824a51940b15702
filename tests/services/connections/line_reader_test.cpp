/*
 * Feeds byte chunks to a LineReader and checks the lines, the unfinished rest and the overflow
 * flag, with the rest carried from one call to the next.
 */
#include "qt_printers.h"
#include "services/connections/line_reader.h"

#include <gtest/gtest.h>

using tavelo::lan::LineReader;

TEST(LineReaderTest, SplitsAtLineFeedsAndKeepsTheRest)
{
    LineReader r;
    auto c = r.feed("{\"a\":1}\n{\"b\":2}\n{\"c\":");
    EXPECT_EQ(c.lines, (QStringList{"{\"a\":1}", "{\"b\":2}"}));
    EXPECT_EQ(r.pending(), "{\"c\":");
    // The first bytes complete the held rest; blank lines vanish and the others are trimmed,
    // carriage return included.
    c = r.feed("3}\n   \t \n\n  {\"d\":4}  \r\n");
    EXPECT_EQ(c.lines, (QStringList{"{\"c\":3}", "{\"d\":4}"}));
    EXPECT_TRUE(r.pending().isEmpty());
}

TEST(LineReaderTest, DecodesAcrossChunksAndReplacesBadBytes)
{
    LineReader r;
    const QByteArray e = "\xc3\xa9"; // é split between two chunks
    // Half a character has to wait for its other byte, not turn into a replacement character.
    EXPECT_TRUE(r.feed("caf" + e.left(1)).lines.isEmpty());
    EXPECT_EQ(r.feed(e.mid(1) + "\n").lines, QStringList{QString::fromUtf8("caf\xc3\xa9")});
    EXPECT_EQ(r.feed("a\xff"
                     "b\n")
                  .lines,
        QStringList{QString("a") + QChar(0xfffd) + "b"});
}

TEST(LineReaderTest, OverLimitClearsEvenWithLineFeeds)
{
    LineReader r;
    EXPECT_FALSE(r.feed(QByteArray(LineReader::kMaxBufferedUnits, 'x')).overflow);
    LineReader r2;
    QByteArray big(LineReader::kMaxBufferedUnits + 1, 'x');
    // Despite this line feed, no line of ten characters comes out.
    big[10] = '\n';
    const auto c = r2.feed(big);
    EXPECT_TRUE(c.overflow);
    EXPECT_TRUE(c.lines.isEmpty());
    EXPECT_TRUE(r2.pending().isEmpty());
    // The limit counts characters held, across chunks.
    LineReader r3;
    // One below the limit, so two more characters exceed it by one.
    r3.feed(QByteArray(LineReader::kMaxBufferedUnits - 1, 'y'));
    EXPECT_TRUE(r3.feed("zz").overflow);
}
