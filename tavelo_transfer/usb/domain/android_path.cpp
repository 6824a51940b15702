/*
 * Works on phone paths as text alone, without asking the phone. resolve() decodes a client's path,
 * rejects control characters, works out the dot segments and joins the rest to the root. The
 * case-blind comparisons reduce both sides to caseKey() first, then compare as the exact ones do.
 */
#include "android_path.h"

#include "tavelo_core/utf8.h"

#include <QStringList>

namespace tavelo::usb {

namespace {

// Drops a single slash only: "/a//" becomes "/a/", and "/" stays.
QString withoutTrailingSlash(const QString& path)
{
    return path.size() > 1 && path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent-decodes `encoded` as UTF-8 ("+" stays "+"); none for a malformed escape or invalid UTF-8.
std::optional<QString> percentDecode(const QString& encoded)
{
    const QByteArray in = encoded.toUtf8();
    std::string out;
    out.reserve(static_cast<std::size_t>(in.size()));
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out.push_back(in[i]);
            continue;
        }
        // Two digits must follow the "%": in "a%4" it stands at 1, and 1 + 2 reaches the size 3,
        // so the escape is cut short.
        if (i + 2 >= in.size())
            return std::nullopt;
        const int hi = hexValue(in[i + 1]);
        const int lo = hexValue(in[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(hi << 4 | lo));
        i += 2;
    }
    // Checked once all bytes are joined, since one character may span several escapes, as in
    // "%C3%A9".
    if (!core::wire::isValidUtf8(out))
        return std::nullopt;
    return QString::fromStdString(out);
}

} // namespace

QString AndroidPath::shellQuote(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\"'\"'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString AndroidPath::parentOf(const QString& path)
{
    const QString p = withoutTrailingSlash(path);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    // "/sdcard/DCIM/" gives "/sdcard"; "/sdcard" has its only slash at 0 and gives "/".
    return slash > 0 ? p.left(slash) : QStringLiteral("/");
}

QString AndroidPath::nameOf(const QString& path)
{
    const QString p = withoutTrailingSlash(path);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

bool AndroidPath::isWithin(const QString& root, const QString& path)
{
    const QString r = withoutTrailingSlash(root);
    // Handled apart, since adding a slash to "/" would ask for paths starting with "//".
    if (r == QLatin1String("/"))
        return path.startsWith(r);
    // The added slash keeps "/sdcard2" outside "/sdcard".
    return path == r || path.startsWith(r + QLatin1Char('/'));
}

QString AndroidPath::caseKey(const QString& path)
{
    return withoutTrailingSlash(path)
        .normalized(QString::NormalizationForm_D)
        .toCaseFolded()
        .toUpper()
        .toCaseFolded()
        .normalized(QString::NormalizationForm_D);
}

bool AndroidPath::sameEntry(const QString& a, const QString& b)
{
    return a == b || caseKey(a) == caseKey(b);
}

bool AndroidPath::isWithinIgnoringCase(const QString& root, const QString& path)
{
    return isWithin(caseKey(root), caseKey(path));
}

std::optional<QString> AndroidPath::resolve(const QString& relative, const QString& root)
{
    const auto decoded = percentDecode(relative);
    if (!decoded)
        return std::nullopt;
    // Runs on the decoded text, so an escaped "%0A" is caught too. Likewise "%2F" separates
    // segments below, and "%2E%2E" counts as "..".
    for (const QChar c : *decoded) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return std::nullopt;
    }
    QStringList segments;
    for (const QString& segment : decoded->split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String("."))
            continue;
        // "DCIM/../Music" drops DCIM and leaves Music; "../Music" finds nothing to drop and is
        // refused.
        if (segment == QLatin1String("..")) {
            if (segments.isEmpty())
                return std::nullopt;
            segments.removeLast();
            continue;
        }
        segments.append(segment);
    }
    const QString base = withoutTrailingSlash(root);
    const QString path = segments.isEmpty() ? base : base + QLatin1Char('/') + segments.join(QLatin1Char('/'));
    if (!isWithin(base, path))
        return std::nullopt;
    return path;
}

} // namespace tavelo::usb
