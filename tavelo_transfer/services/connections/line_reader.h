#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

namespace tavelo::lan {

// Cuts a connection's byte stream into lines of UTF-8 text. Decoding runs across chunks (a character split
// between two chunks comes out whole) and never fails: bad bytes become U+FFFD.
class LineReader {
public:
    // The most characters (UTF-16 units) that may wait for their line feed.
    static constexpr qsizetype kMaxBufferedUnits = 1'048'576;

    struct Chunk {
        QStringList lines; // complete lines, trimmed, blank ones left out
        bool overflow = false; // the buffer went past the limit: it was cleared and no lines are given
    };

    Chunk feed(const QByteArray& bytes);
    // The text received after the last line feed.
    const QString& pending() const { return _buffer; }

private:
    QStringDecoder _decoder{QStringDecoder::Utf8};
    QString _buffer;
};

} // namespace tavelo::lan
