#include "line_reader.h"

namespace tavelo::lan {

LineReader::Chunk LineReader::feed(const QByteArray& bytes)
{
    Chunk out;
    const qsizetype before = _buffer.size();
    _buffer += _decoder(bytes);
    if (_buffer.size() > kMaxBufferedUnits) {
        _buffer.clear();
        out.overflow = true;
        return out;
    }
    // Only the new text can hold a line feed: a long line arriving in many chunks is not searched again each time.
    const qsizetype feedInNew = QStringView(_buffer).sliced(before).lastIndexOf(QLatin1Char('\n'));
    if (feedInNew < 0)
        return out;
    const qsizetype lastFeed = before + feedInNew;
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
