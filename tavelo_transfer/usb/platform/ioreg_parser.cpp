/*
 * Reads a registry tree printed as text and returns the USB devices in it. parseIoregUsbDevices
 * first collects the header line of each node with its depth, then cuts out the lines below each
 * device header and has _parseNode turn them into a record. Depth is the number of spaces and bars
 * at the start of a line, and both steps rely on it to tell a node's own data from that of its
 * children.
 */
#include "ioreg_parser.h"

#include <QHash>
#include <QRegularExpression>

namespace tavelo::usb::ioreg_parser {

namespace {

const QString kDeviceClass = QStringLiteral("IOUSBHostDevice");

// The place of a node in the listing: the index of its header line, the width of the prefix before
// "+-o", and its class.
struct Header {
    qsizetype line;
    qsizetype indent;
    QString className;
};

// A decimal integer or a "0x" hexadecimal one, with an optional sign; none for anything else.
std::optional<qint64> integerOf(const QString& raw)
{
    QString text = raw.trimmed();
    bool negative = false;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        negative = text.startsWith(QLatin1Char('-'));
        text.remove(0, 1);
    }
    // The text was trimmed before the sign was removed, so a space in front here means a gap after
    // the sign, as in "- 5", which is refused.
    if (text.isEmpty() || text.front().isSpace())
        return std::nullopt;
    bool ok = false;
    qint64 value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = text.mid(2);
        static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]+$"));
        // Checked before converting because toLongLong accepts a sign and a prefix of its own;
        // "0x-1" would otherwise pass.
        if (!hexDigits.match(digits).hasMatch())
            return std::nullopt;
        value = digits.toLongLong(&ok, 16);
    } else {
        static const QRegularExpression decimalDigits(QStringLiteral("^[0-9]+$"));
        if (!decimalDigits.match(text).hasMatch())
            return std::nullopt;
        value = text.toLongLong(&ok, 10);
    }
    // The digits are known to be valid by now, so this catches numbers too large for 64 bits.
    if (!ok)
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<QString> textOf(const QString& raw)
{
    QString text = raw.trimmed();
    // The size check keeps a lone quote from serving as both ends of a pair. A pair with nothing
    // inside gives none.
    if (text.size() > 1 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<UsbDeviceInfo> _parseNode(const QStringList& body)
{
    // The length of the first group is the property's depth; lines of another form, such as
    // braces, do not match and are skipped.
    static const QRegularExpression property(QStringLiteral("^([\\s|]*)\"([^\"]+)\" = (.*)$"));
    struct Property {
        qsizetype indent;
        QString key;
        QString value;
    };
    QList<Property> properties;
    qsizetype smallest = -1;
    for (const QString& line : body) {
        const auto m = property.match(line);
        if (!m.hasMatch())
            continue;
        const qsizetype indent = m.capturedLength(1);
        properties.append({indent, m.captured(2), m.captured(3).trimmed()});
        if (smallest < 0 || indent < smallest)
            smallest = indent;
    }
    if (properties.isEmpty())
        return std::nullopt;

    // The node's own properties are the least indented. With own lines at depth 4 and a child's at
    // 8, only those at 4 are kept, so a child's idVendor cannot replace the parent's. Of a
    // repeated key the first value stays.
    QHash<QString, QString> values;
    for (const Property& p : properties)
        if (p.indent == smallest && !values.contains(p.key))
            values.insert(p.key, p.value);

    const auto vendorId
        = values.contains(QStringLiteral("idVendor")) ? integerOf(values[QStringLiteral("idVendor")]) : std::nullopt;
    const auto productId
        = values.contains(QStringLiteral("idProduct")) ? integerOf(values[QStringLiteral("idProduct")]) : std::nullopt;
    if (!vendorId || !productId)
        return std::nullopt;

    const auto optionalText = [&](const QString& key) -> std::optional<QString> {
        return values.contains(key) ? textOf(values[key]) : std::nullopt;
    };
    const auto optionalInteger = [&](const QString& key) -> std::optional<qint64> {
        return values.contains(key) ? integerOf(values[key]) : std::nullopt;
    };
    UsbDeviceInfo device;
    device.vendorId = *vendorId;
    device.productId = *productId;
    device.vendorName = optionalText(QStringLiteral("USB Vendor Name")).value_or(QString());
    device.productName = optionalText(QStringLiteral("USB Product Name")).value_or(QString());
    // Unlike the two names, which become empty text, a missing serial number, link speed or USB
    // version stays distinguishable as none.
    device.serialNumber = optionalText(QStringLiteral("USB Serial Number"));
    device.linkSpeed = optionalInteger(QStringLiteral("UsbLinkSpeed"));
    device.bcdUsb = optionalInteger(QStringLiteral("bcdUSB"));
    return device;
}

QList<UsbDeviceInfo> parseIoregUsbDevices(const QString& text)
{
    // "\r\n" comes first so that it counts as one break and not two.
    static const QRegularExpression lineBreaks(QStringLiteral("\r\n|\r|\n"));
    // The lazy middle part skips the node's name up to the first "<class", and the class name
    // stops at the comma: "+-o Phone@1 <class IOUSBHostDevice, id 0x1>" gives "IOUSBHostDevice".
    static const QRegularExpression header(QStringLiteral("^([\\s|]*)\\+-o\\s+.*?<class\\s+([A-Za-z0-9_]+)"));
    const QStringList lines = text.split(lineBreaks);

    QList<Header> headers;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (const auto m = header.match(lines[i]); m.hasMatch())
            headers.append({i, m.capturedLength(1), m.captured(2)});

    QList<UsbDeviceInfo> devices;
    for (qsizetype h = 0; h < headers.size(); ++h) {
        if (headers[h].className != kDeviceClass)
            continue;
        qsizetype end = lines.size();
        for (qsizetype next = h + 1; next < headers.size(); ++next) {
            if (headers[next].indent <= headers[h].indent) {
                end = headers[next].line;
                break;
            }
        }
        const qsizetype start = headers[h].line + 1;
        if (auto device = _parseNode(lines.mid(start, end - start)))
            devices << *device;
    }
    return devices;
}

} // namespace tavelo::usb::ioreg_parser
