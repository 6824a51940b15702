/*
 * Decodes incoming bytes into a buffer and returns the complete, trimmed, non-empty lines, keeping
 * an unfinished tail for the next feed.
 */
#include "line_reader.h"

namespace tavelo::lan {

LineReader::Chunk LineReader::feed(const QByteArray& bytes)
{
    Chunk out;
    _buffer += _decoder(bytes);
    // The limit applies before splitting, so an overflow also discards complete lines still in the
    // buffer.
    if (_buffer.size() > kMaxBufferedUnits) {
        _buffer.clear();
        out.overflow = true;
        return out;
    }
    const qsizetype lastFeed = _buffer.lastIndexOf(QLatin1Char('\n'));
    if (lastFeed < 0)
        return out;
    const QStringList pieces = QStringView(_buffer).left(lastFeed).toString().split(QLatin1Char('\n'));
    for (const QString& piece : pieces) {
        const QString line = piece.trimmed();
        if (!line.isEmpty())
            out.lines << line;
    }
    _buffer.remove(0, lastFeed + 1);
    return out;
}

} // namespace tavelo::lan
