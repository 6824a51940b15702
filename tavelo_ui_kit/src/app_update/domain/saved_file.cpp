/*
 * Works on a saved installer's path as text, without opening or checking the file. The extension
 * gives the format, the format and the package tools found through the context give the terminal
 * command, and the path is quoted before it joins that command.
 */
#include "app_update/domain/saved_file.h"

#include <QRegularExpression>

namespace tavelo::kit {

namespace {

// Drops empty pieces, so leading, doubled and trailing separators add no component.
QStringList pathComponents(const QString& path)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    return path.split(separators, Qt::SkipEmptyParts);
}

} // namespace

SavedFileFormat savedFileFormatOf(const QString& path)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // Empty pieces are kept here, so the list has at least one element for constLast(), even for
    // an empty path. A path ending in a separator yields an empty name and thus other.
    const QString name = path.split(separators).constLast();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Covers both a name without a dot (-1) and one whose only dot leads (0): ".deb" is other,
    // while "tool-1.2.AppImage" gives ".appimage".
    if (dot <= 0)
        return SavedFileFormat::other;
    const QString extension = name.mid(dot).toLower();
    if (extension == QLatin1String(".msix") || extension == QLatin1String(".msixbundle"))
        return SavedFileFormat::msix;
    if (extension == QLatin1String(".exe"))
        return SavedFileFormat::exe;
    if (extension == QLatin1String(".msi"))
        return SavedFileFormat::msi;
    if (extension == QLatin1String(".zip"))
        return SavedFileFormat::zip;
    if (extension == QLatin1String(".pkg"))
        return SavedFileFormat::pkg;
    if (extension == QLatin1String(".dmg"))
        return SavedFileFormat::dmg;
    if (extension == QLatin1String(".deb"))
        return SavedFileFormat::deb;
    if (extension == QLatin1String(".rpm"))
        return SavedFileFormat::rpm;
    if (extension == QLatin1String(".appimage"))
        return SavedFileFormat::appImage;
    return SavedFileFormat::other;
}

QString shellQuote(const QString& text)
{
    QString quoted = text;
    // A quote cannot be escaped inside single quotes, so the text closes them, adds an escaped
    // quote and reopens them: it's becomes 'it'\''s'.
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

std::optional<QString> installCommandFor(const QString& path, const InstallContext& context)
{
    const QString q = shellQuote(path);
    // Without a probe each tool counts as absent, which leads to the dpkg or plain rpm command.
    const auto exists
        = [&](const char* file) { return context.fileExists && context.fileExists(QString::fromLatin1(file)); };
    switch (savedFileFormatOf(path)) {
    case SavedFileFormat::deb:
        return (exists("/usr/bin/apt") ? QStringLiteral("sudo apt install ") : QStringLiteral("sudo dpkg -i ")) + q;
    case SavedFileFormat::rpm:
        if (exists("/usr/bin/dnf"))
            return QStringLiteral("sudo dnf install ") + q;
        if (exists("/usr/bin/zypper"))
            return QStringLiteral("sudo zypper install ") + q;
        return QStringLiteral("sudo rpm -U ") + q;
    case SavedFileFormat::appImage:
        return QStringLiteral("chmod +x ") + q;
    default:
        return std::nullopt;
    }
}

// "/home/u/Downloads/a.deb" gives "Downloads"; "/a.deb" has one component and comes back whole.
QString updateFolderName(const QString& path)
{
    const QStringList pieces = pathComponents(path);
    if (pieces.size() < 2)
        return path;
    return pieces.at(pieces.size() - 2);
}

} // namespace tavelo::kit
