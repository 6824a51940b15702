/*
 * Answers icon requests from two tables and asks the host for keys that are in neither. A request
 * looks among the settled results, then among the lookups in flight, and otherwise records a
 * lookup before it calls the host. The answer is decoded, moves the lookup to the settled table or
 * marks it failed in place, and then goes to the callbacks that waited for it.
 */
#include "system_file_icons.h"

#include <QByteArray>
#include <QMetaType>

#include <limits>

namespace tavelo::shared {

namespace {

std::unique_ptr<SystemFileIcons>& installed()
{
    static std::unique_ptr<SystemFileIcons> icons;
    return icons;
}

// A whole number above 0 (the codec carries integers as 64-bit ones).
std::optional<qint64> positiveInteger(const QVariant& value)
{
    // The type is checked first because toLongLong would also convert a text such as "32" or a
    // fraction.
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        bool ok = false;
        // An unsigned value beyond the signed 64-bit range comes out negative here and is refused
        // by the test below.
        const qint64 n = value.toLongLong(&ok);
        if (ok && n > 0)
            return n;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

bool isBytes(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QByteArray;
}

} // namespace

SystemFileIcons::SystemFileIcons(BinaryMessenger& messenger)
    : _channel(messenger, kChannel)
{
}

SystemFileIcons* SystemFileIcons::instance()
{
    return installed().get();
}

SystemFileIcons& SystemFileIcons::install(BinaryMessenger& messenger)
{
    // The messenger of a later call is not used: the cache keeps the channel it was first made
    // with.
    if (!installed())
        installed() = std::make_unique<SystemFileIcons>(messenger);
    return *installed();
}

QString SystemFileIcons::extensionOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // "a.tar.gz" gives "gz", while ".bashrc" and "name." give an empty text.
    if (dot <= 0 || dot == fileName.size() - 1)
        return {};
    return fileName.mid(dot + 1);
}

QString SystemFileIcons::keyFor(const QString& extension, bool isDirectory)
{
    if (isDirectory)
        return QStringLiteral("folder");
    const QString bare = extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
    return bare.toLower();
}

QString SystemFileIcons::cacheKey(const QString& key, int pixels)
{
    return key + QLatin1Char('@') + QString::number(pixels);
}

std::optional<QImage> SystemFileIcons::peek(const QString& key, int pixels) const
{
    const auto it = _settled.constFind(cacheKey(key, pixels));
    return it == _settled.constEnd() ? std::nullopt : *it;
}

// Tells a key settled as none from one that has no result yet, which peek answers alike. A failed
// lookup does not count as settled.
bool SystemFileIcons::isSettled(const QString& key, int pixels) const
{
    return _settled.contains(cacheKey(key, pixels));
}

// An empty done is allowed and just fetches the icon ahead of its use.
void SystemFileIcons::resolve(const QString& key, int pixels, Done done)
{
    const QString cache = cacheKey(key, pixels);
    if (const auto it = _settled.constFind(cache); it != _settled.constEnd()) {
        if (done)
            done(*it ? IconOutcome::of(**it) : IconOutcome::none());
        return;
    }
    if (const auto it = _inFlight.constFind(cache); it != _inFlight.constEnd()) {
        if ((*it)->failed) {
            if (done)
                done(IconOutcome::failure());
        } else if (done) {
            (*it)->waiters.push_back(std::move(done));
        }
        return;
    }
    auto lookup = std::make_shared<Lookup>();
    if (done)
        lookup->waiters.push_back(std::move(done));
    // The lookup is recorded before the host is asked: if the answer came while _load is still
    // running, _finish would otherwise find no entry and drop it, and the waiters would never be
    // called.
    _inFlight.insert(cache, lookup);
    _load(key, pixels, [this, cache](const IconOutcome& outcome) { _finish(cache, outcome); });
}

void SystemFileIcons::_load(const QString& key, int pixels, Done done)
{
    const QVariantMap arguments{{QStringLiteral("key"), key}, {QStringLiteral("size"), qint64(pixels)}};
    _channel.invokeMethod(QStringLiteral("icon"), arguments, [done = std::move(done)](const MethodResult& result) {
        // No handler, a platform error or no answer: no icon.
        if (!result.isSuccess() || !result.value.isValid() || result.value.isNull())
            done(IconOutcome::none());
        else
            done(decode(result.value));
    });
}

void SystemFileIcons::_finish(const QString& cacheKey, const IconOutcome& outcome)
{
    const auto it = _inFlight.find(cacheKey);
    if (it == _inFlight.end())
        return;
    // This reference keeps the lookup alive when its table entry is erased below, since its
    // waiters are still needed.
    const std::shared_ptr<Lookup> lookup = *it;
    if (outcome.failed) {
        lookup->failed = true; // stays in flight: never asked again
    } else {
        _settled.insert(cacheKey, outcome.image);
        _inFlight.erase(it);
    }
    std::vector<Done> waiters;
    // The tables are up to date before a waiter runs, so one that asks again for the same key gets
    // the final result. Swapping the list out also frees the callbacks with what they captured; a
    // failed lookup stays in its table and would otherwise hold them.
    waiters.swap(lookup->waiters);
    for (const Done& waiter : waiters)
        waiter(outcome);
}

IconOutcome SystemFileIcons::decode(const QVariant& answer)
{
    if (answer.metaType().id() != QMetaType::QVariantMap)
        return IconOutcome::failure();
    const QVariantMap map = answer.toMap();
    const QVariant png = map.value(QStringLiteral("png"));
    // PNG bytes take precedence over raw pixels; an empty "png" entry counts as absent and the raw
    // form is tried.
    if (isBytes(png) && !png.toByteArray().isEmpty()) {
        QImage image;
        if (!image.loadFromData(png.toByteArray(), "PNG"))
            return IconOutcome::failure();
        return IconOutcome::of(std::move(image));
    }
    const std::optional<qint64> width = positiveInteger(map.value(QStringLiteral("width")));
    const std::optional<qint64> height = positiveInteger(map.value(QStringLiteral("height")));
    const QVariant rgba = map.value(QStringLiteral("rgba"));
    if (!width || !height || !isBytes(rgba))
        return IconOutcome::none();
    // width × height × 4 in 64 bits: a product that overflows matches no byte count.
    qint64 expected = 0;
    // A 32 × 32 icon needs exactly 4096 bytes.
    if (__builtin_mul_overflow(*width, *height, &expected) || __builtin_mul_overflow(expected, qint64(4), &expected))
        return IconOutcome::none();
    const QByteArray bytes = rgba.toByteArray();
    // The limit on the width is a quarter of the int range because a row takes four bytes per
    // pixel. Both sizes are checked before they are narrowed to int below.
    if (expected != bytes.size() || *width > std::numeric_limits<int>::max() / 4
        || *height > std::numeric_limits<int>::max())
        return IconOutcome::none();
    const QImage view(reinterpret_cast<const uchar*>(bytes.constData()), int(*width), int(*height),
        qsizetype(*width) * 4, QImage::Format_RGBA8888);
    // The view borrows the memory of the local byte array, which goes away on return; the copy
    // owns its pixels.
    QImage image = view.copy();
    if (image.isNull())
        return IconOutcome::none();
    return IconOutcome::of(std::move(image));
}

} // namespace tavelo::shared
