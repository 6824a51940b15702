// The App's screens and the kit's update screens take their colours, corner radii and text sizes from the theme: no
// screen names a colour value, a radius or a font size of its own (a radius of 0 and the fractions of a box's size
// stay, as does the white quiet zone a QR code needs). The title bar and the legal document pages are not yet
// covered.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

namespace {

// The .qml files under the source tree's `folder`, but the ones not yet covered.
QStringList screenFilesUnder(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(u"/shell/CustomTitleBar.qml") && !path.contains(u"/features/legal/"))
            out.append(path);
    }
    return out;
}

TEST(ScreenLiterals, ScreensTakeColoursRadiiAndTextSizesFromTheTheme)
{
    const QString source = QStringLiteral(TAVELO_SOURCE_DIR);
    const std::pair<const char*, QRegularExpression> rules[] = {
        {"colour", QRegularExpression(QStringLiteral(R"("#[0-9A-Fa-f]{3,8}"|Qt\.rgba\(\s*[0-9.])"))},
        {"radius", QRegularExpression(QStringLiteral(R"(\bradius:\s*(?!0\b)[0-9])"))},
        {"font size", QRegularExpression(QStringLiteral(R"(\bpixelSize:[^/\n]*?(?<![\w.])[0-9]+(\.[0-9]+)?\b)"))},
    };
    const QStringList files = screenFilesUnder(source + QStringLiteral("/tavelo_transfer"))
        + screenFilesUnder(source + QStringLiteral("/tavelo_ui_kit/src/app_update/presentation"));
    EXPECT_GT(files.size(), 100) << "the screens were found";
    for (const QString& path : files) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString code = lines[i].section(QStringLiteral("//"), 0, 0);
            for (const auto& [what, pattern] : rules) {
                EXPECT_FALSE(pattern.match(code).hasMatch())
                    << what << " literal at " << path.mid(source.size()).toStdString() << ":" << i + 1 << ": "
                    << lines[i].trimmed().toStdString();
            }
        }
    }
}

} // namespace
