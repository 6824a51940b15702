/*
 * Hands bytes straight to deliver, on a socket that is never connected, to check that a line
 * handler can change what happens to the rest of the same chunk.
 */
#include "qt_printers.h"
#include "services/connections/peer_connection.h"

#include <gtest/gtest.h>

using tavelo::lan::PeerConnection;

TEST(PeerConnectionTest, RawBytesTakeOverFromTheLineThatAsksForIt)
{
    PeerConnection connection(new QSslSocket);
    QStringList lines;
    QByteArray raw;
    connection.onLine = [&](PeerConnection* c, const QString& line) {
        lines << line;
        if (line == "accept") // the handler installs the takeover before its reply would go out
            c->takeOverForRawBytes([&](const QByteArray& bytes) { raw += bytes; });
    };
    // What follows "accept" in this chunk reaches neither the lines nor the raw callback.
    connection.deliver("hello\naccept\nnot a line\npartial");
    EXPECT_EQ(lines, (QStringList{"hello", "accept"}));
    // The length is explicit because the leading zero byte would end a C string.
    connection.deliver(QByteArray("\x00\x01\nbytes", 8));
    EXPECT_EQ(raw, QByteArray("\x00\x01\nbytes", 8));
    EXPECT_TRUE(connection.takenOver());
}

TEST(PeerConnectionTest, NothingIsReadOnceDroppedOrPastTheLimit)
{
    PeerConnection connection(new QSslSocket);
    QStringList lines;
    int overflows = 0;
    connection.onLine = [&](PeerConnection* c, const QString& line) {
        lines << line;
        // Set during "one", this keeps back "two", although both came in one chunk.
        c->dropped = true; // a handler that closed the connection
    };
    connection.onOverflow = [&](PeerConnection*) { ++overflows; };
    connection.deliver("one\ntwo\n");
    EXPECT_EQ(lines, QStringList{"one"});
    connection.dropped = false;
    connection.deliver(QByteArray(tavelo::lan::LineReader::kMaxBufferedUnits + 1, 'x'));
    EXPECT_EQ(overflows, 1);
}
