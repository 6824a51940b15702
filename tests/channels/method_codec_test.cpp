/*
 * Checks the binary form of values, method calls and reply envelopes. Values are encoded and
 * decoded again to show that both content and type survive, and hand-written byte strings show
 * that damaged input gives no value. Envelopes build on the value form and add the outcome of a
 * call, with the empty message reserved for "not implemented". Failures come back as empty
 * optionals or as error results, so no test expects an exception.
 */
#include "channels/method_codec.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace tavelo;
namespace codec = tavelo::method_codec;

namespace {

// Uses EXPECT because ASSERT returns without a value and cannot be used in a function that returns
// one. The fallback values let the test go on after a failure without reading an empty optional.
QVariant roundTrip(const QVariant& v)
{
    const auto bytes = codec::encodeValue(v);
    EXPECT_TRUE(bytes.has_value());
    const auto back = codec::decodeValue(bytes.value_or(QByteArray()));
    EXPECT_TRUE(back.has_value());
    return back.value_or(QVariant());
}

// Builds the bytes by hand, so the depth is not bound by what the encoder accepts. Each level adds
// a list tag and a count of 1, and a null closes the innermost list: depth 2 gives 07 01 07 01 00.
QByteArray nestedLists(int depth)
{
    QByteArray out;
    for (int i = 0; i < depth; ++i)
        out += QByteArray("\x07\x01", 2); // a list of one element
    out += '\0';
    return out;
}

} // namespace

TEST(MethodCodec, ValuesKeepTheirKind)
{
    // The same leading characters appear once as bytes and once as text, so a codec that guessed
    // the type from the content would mix them up. The explicit length keeps the zero byte inside
    // the array.
    const QVariantMap nested{{"png", QByteArray("\x89PNG\0x", 6)}, {"name", QString("\x89PNG")},
        {"list", QVariantList{QVariant(), true, qint64(-7), 2.5, QString("é€")}}};
    const QList<QVariant> cases{QVariant(), true, false, qint64(std::numeric_limits<qint64>::min()),
        qint64(std::numeric_limits<qint64>::max()), -0.125, QString(), QString::fromUtf8("Grüße, 世界"), QByteArray(),
        QByteArray("a\0b", 3), QVariantList{}, QVariantMap{}, nested};
    for (const QVariant& v : cases) {
        const QVariant back = roundTrip(v);
        // The type is compared as well, because QVariant equality converts between numeric types
        // and would let an integer pass for a double.
        EXPECT_EQ(back.typeId(), v.typeId()) << v.typeName();
        EXPECT_EQ(back, v) << v.typeName();
    }
    // A byte list never comes back as a text and a text never as a byte list.
    const QVariantMap back = roundTrip(nested).toMap();
    EXPECT_EQ(back["png"].typeId(), QMetaType::QByteArray);
    EXPECT_EQ(back["name"].typeId(), QMetaType::QString);
}

TEST(MethodCodec, NarrowIntegersAndTextListsAreWidened)
{
    // Integers have a single 64-bit form on the wire, so an int comes back as a LongLong. Code
    // that reads decoded values should not test for the Int type.
    EXPECT_EQ(roundTrip(int(42)).typeId(), QMetaType::LongLong);
    EXPECT_EQ(roundTrip(int(42)).toLongLong(), 42);
    EXPECT_EQ(roundTrip(QStringList{"a", "b"}), QVariant(QVariantList{"a", "b"}));
    EXPECT_FALSE(codec::encodeValue(QDateTime::currentDateTimeUtc()));
    // One value that cannot be carried makes the whole list fail, even with good elements before
    // it.
    EXPECT_FALSE(codec::encodeValue(QVariantList{1, QDateTime::currentDateTimeUtc()}));
    // The largest unsigned value does not fit into the signed 64-bit form. It is refused, as
    // wrapping would turn it into -1.
    EXPECT_FALSE(codec::encodeValue(quint64(std::numeric_limits<quint64>::max())));
}

TEST(MethodCodec, MalformedBytesAreRefused)
{
    // A valid encoding to start from: one entry below cuts its last byte and another adds a byte,
    // so the decoder must use up exactly the whole message.
    const QByteArray text = *codec::encodeValue(QString("hello"));
    // Sizes are written seven bits to a byte, with the high bit meaning that more follow. FF FF FF
    // FF 0F is therefore 4294967295, which must be checked against the bytes left before anything
    // is read or reserved.
    const QList<QByteArray> bad{
        QByteArray(), // nothing
        QByteArray("\x09", 1), // unknown tag
        text.left(text.size() - 1), // truncated text
        text + QByteArray("\0", 1), // trailing bytes
        QByteArray("\x03\x01\x02", 3), // truncated integer
        QByteArray("\x05\xff\xff\xff\xff\x0f", 6), // length far beyond the message
        QByteArray("\x07\xff\xff\xff\x7f", 5), // element count beyond the message
        QByteArray("\x08\x01\x03\0\0\0\0\0\0\0\0\0", 12), // map key that is not a text
        QByteArray("\x05\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x01", 12), // endless size
        nestedLists(codec::kMaxDepth + 2), // nested too deep
    };
    for (const QByteArray& b : bad)
        EXPECT_FALSE(codec::decodeValue(b)) << b.toHex().constData();
    // The deepest permitted nesting still decodes, which shows that the refusal above comes from
    // the depth and not from the shape of the bytes.
    EXPECT_TRUE(codec::decodeValue(nestedLists(codec::kMaxDepth)));
}

TEST(MethodCodec, CallsAndEnvelopes)
{
    const auto call = codec::encodeMethodCall({"icon", QVariantMap{{"key", "pdf"}, {"size", 32}}});
    ASSERT_TRUE(call);
    const auto decoded = codec::decodeMethodCall(*call);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->method, "icon");
    EXPECT_EQ(decoded->arguments.toMap()["size"].typeId(), QMetaType::LongLong);
    // Cutting the message leaves an incomplete call. The next line is the other kind of mistake: a
    // well-formed value that is not a call.
    EXPECT_FALSE(codec::decodeMethodCall(call->left(3)));
    EXPECT_FALSE(codec::decodeMethodCall(*codec::encodeValue(qint64(1))));

    const MethodResult ok = codec::decodeEnvelope(codec::encodeEnvelope(MethodResult::success(QVariant())));
    EXPECT_TRUE(ok.isSuccess());
    // A null result decodes to an invalid QVariant, so callers have to look at isSuccess() and not
    // at the value to know whether the call worked.
    EXPECT_FALSE(ok.value.isValid());

    const MethodResult err = codec::decodeEnvelope(
        codec::encodeEnvelope(MethodResult::error("io", "disk full", QVariantMap{{"free", 0}})));
    ASSERT_TRUE(err.isError());
    EXPECT_EQ(err.errorCode, "io");
    EXPECT_EQ(err.errorMessage, "disk full");
    EXPECT_EQ(err.errorDetails.toMap()["free"].toLongLong(), 0);

    // "Not implemented" is the empty message, distinct from a success carrying null.
    EXPECT_TRUE(codec::encodeEnvelope(MethodResult::notImplemented()).isEmpty());
    EXPECT_TRUE(codec::decodeEnvelope(QByteArray()).isNotImplemented());

    // A reply value the codec cannot carry becomes an error, never a silent null.
    const MethodResult unsendable
        = codec::decodeEnvelope(codec::encodeEnvelope(MethodResult::success(QDateTime::currentDateTimeUtc())));
    EXPECT_TRUE(unsendable.isError());

    // Three damaged envelopes: an unknown leading byte, a leading byte with nothing after it, and
    // an error that stops after its first text "x". They become errors with a code of their own,
    // so a damaged reply is not taken for "not implemented".
    for (const QByteArray& b : {QByteArray("\x02", 1), QByteArray("\x00", 1), QByteArray("\x01\x05\x01x", 4)}) {
        const MethodResult r = codec::decodeEnvelope(b);
        EXPECT_TRUE(r.isError()) << b.toHex().constData();
        EXPECT_EQ(r.errorCode, "bad-reply");
    }
}
