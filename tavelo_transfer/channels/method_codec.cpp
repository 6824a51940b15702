/*
 * Turns QVariant values, method calls and reply envelopes into bytes and back. On the way out, put
 * appends a tag byte and its payload to a shared buffer and calls itself for list elements and map
 * values; when it returns false the buffer holds partial bytes, so its callers drop it. On the way
 * in, a Reader moves one cursor through the message and gives nothing once a tag, length or depth
 * does not fit. The public decoders also demand that the cursor ends at the last byte. A layout
 * change in put needs the matching change in Reader::value.
 */
#include "method_codec.h"

#include <QStringList>
#include <QtEndian>

#include <cstring>

namespace tavelo::method_codec {

namespace {

// These numbers are the wire format, so renumbering one breaks the exchange with a peer built with
// the old values. A bool has no payload: the tag itself carries it.
enum Tag : quint8 {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt64 = 3,
    kFloat64 = 4,
    kText = 5,
    kBytes = 6,
    kList = 7,
    kMap = 8,
};

// The first byte of a non-empty reply. Its values overlap those of Tag and only the position tells
// them apart: a success holding null is 00 00, first kSuccess, then kNull.
enum EnvelopeTag : quint8 { kSuccess = 0, kError = 1 };

// For 300 the first round writes 0xAC (low bits 0x2C plus the continue bit) and leaves n at 2; the
// second writes 0x02. The do-while makes zero take one byte, which Reader::size needs to find.
void putSize(QByteArray& out, quint64 n)
{
    // LEB128: seven bits per byte, low bits first.
    do {
        quint8 b = n & 0x7f;
        n >>= 7;
        out.append(char(n ? (b | 0x80) : b));
    } while (n);
}

void putRaw(QByteArray& out, const QByteArray& bytes)
{
    putSize(out, quint64(bytes.size()));
    out.append(bytes);
}

bool put(QByteArray& out, const QVariant& v, int depth)
{
    // The outermost value has depth 0, so a value at depth 32 still passes and one at 33 is
    // refused. This bounds the recursion.
    if (depth > kMaxDepth)
        return false;
    // A null QString is still a valid variant of type QString, so it does not end here but goes
    // out as a text of length zero.
    if (!v.isValid() || v.typeId() == QMetaType::Nullptr) {
        out.append(char(kNull));
        return true;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        out.append(char(v.toBool() ? kTrue : kFalse));
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long: {
        out.append(char(kInt64));
        char buf[8];
        qToLittleEndian<qint64>(v.toLongLong(), buf);
        out.append(buf, 8);
        return true;
    }
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        bool ok = false;
        const qulonglong u = v.toULongLong(&ok);
        // The wire integer is signed, so 2^63 and above would come back negative; such a value is
        // refused instead. One that fits goes round again as qint64, at the same depth because it
        // adds no nesting.
        if (!ok || u > quint64(std::numeric_limits<qint64>::max()))
            return false;
        return put(out, QVariant(qint64(u)), depth);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        out.append(char(kFloat64));
        // A float is widened here and therefore comes back as a double. The memcpy below moves the
        // bit pattern without converting the number.
        const double d = v.toDouble();
        quint64 bits;
        std::memcpy(&bits, &d, 8);
        char buf[8];
        qToLittleEndian<quint64>(bits, buf);
        out.append(buf, 8);
        return true;
    }
    case QMetaType::QString:
        out.append(char(kText));
        putRaw(out, v.toString().toUtf8());
        return true;
    case QMetaType::QByteArray:
        out.append(char(kBytes));
        putRaw(out, v.toByteArray());
        return true;
    case QMetaType::QStringList: {
        const QStringList list = v.toStringList();
        out.append(char(kList));
        putSize(out, quint64(list.size()));
        // Each element gets its own text tag, as in a QVariantList, so the receiver decodes a
        // QVariantList of texts and cannot tell which of the two was sent.
        for (const QString& s : list) {
            out.append(char(kText));
            putRaw(out, s.toUtf8());
        }
        return true;
    }
    case QMetaType::QVariantList: {
        const QVariantList list = v.toList();
        out.append(char(kList));
        putSize(out, quint64(list.size()));
        for (const QVariant& e : list)
            if (!put(out, e, depth + 1))
                return false;
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = v.toMap();
        out.append(char(kMap));
        putSize(out, quint64(map.size()));
        // QVariantMap iterates in key order, so the order of insertion has no effect on the bytes.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            out.append(char(kText));
            putRaw(out, it.key().toUtf8());
            if (!put(out, it.value(), depth + 1))
                return false;
        }
        return true;
    }
    // A type without a case above fails the whole message however deep it sits, since each
    // enclosing put passes the false on.
    default:
        return false;
    }
}

// Reads from a byte range; every read checks the bytes that remain.
class Reader {
public:
    // Keeps bare pointers into bytes, so the array must outlive the Reader and stay unmodified
    // while it is read.
    explicit Reader(const QByteArray& bytes)
        : _p(bytes.constData())
        , _end(bytes.constData() + bytes.size())
    {
    }

    bool atEnd() const { return _p == _end; }

    std::optional<quint8> byte()
    {
        if (_p == _end)
            return std::nullopt;
        return quint8(*_p++);
    }

    std::optional<quint64> size()
    {
        quint64 n = 0;
        // Shifts 0 to 63 allow ten bytes, enough for 64 bits; if the tenth still has its continue
        // bit set, the read fails. AC 02 gives 0x2C + (2 << 7) = 300.
        for (int shift = 0; shift < 64; shift += 7) {
            auto b = byte();
            if (!b)
                return std::nullopt;
            n |= quint64(*b & 0x7f) << shift;
            if (!(*b & 0x80))
                return n;
        }
        return std::nullopt;
    }

    std::optional<QByteArray> raw()
    {
        auto n = size();
        // Comparing the length with the bytes left, instead of adding it to _p first, keeps a huge
        // length from overflowing the pointer. The copy made below lets the result outlive the
        // message.
        if (!n || *n > quint64(_end - _p))
            return std::nullopt;
        QByteArray out(_p, qsizetype(*n));
        _p += *n;
        return out;
    }

    std::optional<quint64> fixed64()
    {
        if (_end - _p < 8)
            return std::nullopt;
        const quint64 v = qFromLittleEndian<quint64>(_p);
        _p += 8;
        return v;
    }

    std::optional<QString> text()
    {
        auto tag = byte();
        if (!tag || *tag != kText)
            return std::nullopt;
        auto bytes = raw();
        if (!bytes)
            return std::nullopt;
        return QString::fromUtf8(*bytes);
    }

    // Reads one tag and its payload, calling itself for nested values. A failure does not move the
    // cursor back, so the caller has to give up the whole message rather than try another reading.
    std::optional<QVariant> value(int depth)
    {
        if (depth > kMaxDepth)
            return std::nullopt;
        auto tag = byte();
        if (!tag)
            return std::nullopt;
        switch (*tag) {
        case kNull:
            return QVariant();
        case kTrue:
            return QVariant(true);
        case kFalse:
            return QVariant(false);
        case kInt64: {
            auto v = fixed64();
            return v ? std::optional(QVariant(qint64(*v))) : std::nullopt;
        }
        case kFloat64: {
            auto v = fixed64();
            if (!v)
                return std::nullopt;
            double d;
            std::memcpy(&d, &*v, 8);
            return QVariant(d);
        }
        case kText: {
            auto b = raw();
            return b ? std::optional(QVariant(QString::fromUtf8(*b))) : std::nullopt;
        }
        case kBytes: {
            auto b = raw();
            return b ? std::optional(QVariant(*b)) : std::nullopt;
        }
        case kList: {
            auto n = size();
            // Every element takes at least one byte, so a count above the bytes left is a lie.
            if (!n || *n > quint64(_end - _p))
                return std::nullopt;
            QVariantList list;
            list.reserve(qsizetype(*n));
            for (quint64 i = 0; i < *n; ++i) {
                auto e = value(depth + 1);
                if (!e)
                    return std::nullopt;
                list.append(std::move(*e));
            }
            return QVariant(list);
        }
        case kMap: {
            auto n = size();
            // An entry takes at least three bytes (key tag, key length, value tag), so allowing
            // one per two bytes left refuses no well-formed map, yet stops an absurd count before
            // the loop.
            if (!n || *n > quint64(_end - _p) / 2)
                return std::nullopt;
            QVariantMap map;
            for (quint64 i = 0; i < *n; ++i) {
                auto key = text();
                if (!key)
                    return std::nullopt;
                auto e = value(depth + 1);
                if (!e)
                    return std::nullopt;
                // When a key occurs twice the last value wins, because insert replaces the earlier
                // one; the map can then hold fewer than n entries.
                map.insert(*key, std::move(*e));
            }
            return QVariant(map);
        }
        default:
            return std::nullopt;
        }
    }

private:
    const char* _p;
    const char* _end;
};

} // namespace

std::optional<QByteArray> encodeValue(const QVariant& value)
{
    QByteArray out;
    if (!put(out, value, 0))
        return std::nullopt;
    return out;
}

std::optional<QVariant> decodeValue(const QByteArray& bytes)
{
    if (bytes.size() > kMaxMessageBytes)
        return std::nullopt;
    Reader r(bytes);
    auto v = r.value(0);
    // Bytes left over after a complete value make the message malformed: 01 decodes as true, but
    // 01 00 gives nothing.
    if (!v || !r.atEnd())
        return std::nullopt;
    return v;
}

// A method "ab" with null arguments becomes 05 02 61 62 00. The name carries a text tag because
// decodeMethodCall reads it with text(), the same reader that map keys use.
std::optional<QByteArray> encodeMethodCall(const MethodCall& call)
{
    QByteArray out;
    out.append(char(kText));
    putRaw(out, call.method.toUtf8());
    if (!put(out, call.arguments, 0))
        return std::nullopt;
    return out;
}

std::optional<MethodCall> decodeMethodCall(const QByteArray& bytes)
{
    if (bytes.size() > kMaxMessageBytes)
        return std::nullopt;
    Reader r(bytes);
    auto method = r.text();
    if (!method)
        return std::nullopt;
    auto args = r.value(0);
    if (!args || !r.atEnd())
        return std::nullopt;
    return MethodCall{*method, *args};
}

QByteArray encodeEnvelope(const MethodResult& result)
{
    QByteArray out;
    switch (result.kind) {
    case MethodResult::Kind::notImplemented:
        return out;
    case MethodResult::Kind::success:
        out.append(char(kSuccess));
        if (put(out, result.value, 0))
            return out;
        // The partial bytes in out are abandoned here. The replacement error has null details,
        // which put accepts, so the second call cannot recurse again.
        return encodeEnvelope(
            MethodResult::error(QStringLiteral("bad-value"), QStringLiteral("reply value cannot be encoded")));
    case MethodResult::Kind::error: {
        out.append(char(kError));
        out.append(char(kText));
        putRaw(out, result.errorCode.toUtf8());
        out.append(char(kText));
        putRaw(out, result.errorMessage.toUtf8());
        if (put(out, result.errorDetails, 0))
            return out;
        // Only the details can fail to encode, so the code and message are kept and the details
        // become null, with which the second pass succeeds.
        return encodeEnvelope(MethodResult::error(result.errorCode, result.errorMessage));
    }
    }
    return out;
}

MethodResult decodeEnvelope(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return MethodResult::notImplemented();
    const MethodResult bad = MethodResult::error(QStringLiteral("bad-reply"), QStringLiteral("malformed reply"));
    if (bytes.size() > kMaxMessageBytes)
        return bad;
    Reader r(bytes);
    const auto tag = r.byte();
    if (tag == kSuccess) {
        auto v = r.value(0);
        if (!v || !r.atEnd())
            return bad;
        return MethodResult::success(*v);
    }
    if (tag == kError) {
        auto code = r.text();
        // Each read runs only if the one before it succeeded, so the single test of details below
        // covers all three. An error without details still needs its kNull byte; a reply that
        // lacks it is malformed.
        auto message = code ? r.text() : std::nullopt;
        auto details = message ? r.value(0) : std::nullopt;
        if (!details || !r.atEnd())
            return bad;
        return MethodResult::error(*code, *message, *details);
    }
    return bad;
}

} // namespace tavelo::method_codec
