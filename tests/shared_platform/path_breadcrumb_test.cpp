// Breadcrumbs of the three path shapes, the extension and key rules, the glyph table and the Flatpak flag.
#include "file_icon.h"
#include "flatpak.h"
#include "path_breadcrumb.h"
#include "system_file_icons.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace tavelo::shared {

// Checks pure rules by tables: how a path and separator turn into a root and clickable segments,
// how a file name turns into an extension, a cache key and a glyph, and how an install context
// turns into the Flatpak flag. Each row pairs an input with its exact result and a loop runs them,
// so a new case is one more row. No files are read, as paths are plain strings and the Flatpak
// check gets a made-up environment and file test. This printer is found by GoogleTest through the
// argument's namespace, so it must stay outside the unnamed one; it makes a failed segment
// comparison readable.
void PrintTo(const BreadcrumbSegment& s, std::ostream* os)
{
    *os << s.toString().toStdString();
}

namespace {

const QString kSlash = QStringLiteral("/");
const QString kBack = QStringLiteral("\\");

struct PathCase {
    QString path;
    QString separator;
    QString root;
    QList<BreadcrumbSegment> segments;
};

// Empty parts between separators vanish, so "//a///b/" gives "/a" and "/a/b", and a path without a
// leading separator is treated as if it had one. Drive segments end in a backslash, such as
// "c:\Users\", while the segments of the other shapes do not. For a network path the server and
// share together form the root, so "\\srv\share\dir" has the single segment "dir", and a server
// without a share gives the bare root "\\".
TEST(PathBreadcrumb, RootAndSegmentsOfEachShape)
{
    const QList<PathCase> cases{
        {"/", kSlash, "/", {}},
        {"", kSlash, "/", {}},
        {"//a///b/", kSlash, "/", {{"a", "/a"}, {"b", "/a/b"}}},
        {"/Users/me/Documents", kSlash, "/",
            {{"Users", "/Users"}, {"me", "/Users/me"}, {"Documents", "/Users/me/Documents"}}},
        {"a/b", kSlash, "/", {{"a", "/a"}, {"b", "/a/b"}}},
        // A drive letter counts only with the backslash separator.
        {"C:", kSlash, "/", {{"C:", "/C:"}}},
        {"C:/x", kSlash, "/", {{"C:", "/C:"}, {"x", "/C:/x"}}},
        {"C:", kBack, "C:\\", {}},
        {"C:\\", kBack, "C:\\", {}},
        {"c:\\Users\\me", kBack, "c:\\", {{"Users", "c:\\Users\\"}, {"me", "c:\\Users\\me\\"}}},
        {"CD:\\x", kBack, "\\", {{"CD:", "\\CD:"}, {"x", "\\CD:\\x"}}},
        {"\\Windows\\x", kBack, "\\", {{"Windows", "\\Windows"}, {"x", "\\Windows\\x"}}},
        {"", kBack, "\\", {}},
        {"\\\\", kBack, "\\\\", {}},
        {"\\\\srv", kBack, "\\\\", {}},
        {"\\\\srv\\share", kBack, "\\\\srv\\share", {}},
        {"\\\\srv\\\\share\\", kBack, "\\\\srv\\share", {}},
        {"\\\\srv\\share\\dir\\sub", kBack, "\\\\srv\\share",
            {{"dir", "\\\\srv\\share\\dir"}, {"sub", "\\\\srv\\share\\dir\\sub"}}},
        // Two backslashes are no UNC path with "/" as the separator.
        {"\\\\srv\\share", kSlash, "/", {{"\\\\srv\\share", "/\\\\srv\\share"}}},
    };
    for (const PathCase& c : cases) {
        // Names the row in a failure message, since the expectations below share the same lines
        // for all rows.
        SCOPED_TRACE(("path \"" + c.path + "\" separator " + c.separator).toStdString());
        EXPECT_EQ(breadcrumbRoot(c.path, c.separator), c.root);
        EXPECT_EQ(breadcrumbSegments(c.path, c.separator), c.segments);
    }
}

TEST(PathBreadcrumb, SegmentEqualityAndTextForm)
{
    // Both the label and the target path take part in equality; each of the two unequal cases
    // below changes just one of them.
    const BreadcrumbSegment me{"me", "/Users/me"};
    EXPECT_EQ(me, (BreadcrumbSegment{"me", "/Users/me"}));
    EXPECT_NE(me, (BreadcrumbSegment{"me", "/home/me"}));
    EXPECT_NE(me, (BreadcrumbSegment{"you", "/Users/me"}));
    EXPECT_EQ(me.toString(), QStringLiteral("BreadcrumbSegment(me \u2192 /Users/me)"));
}

TEST(SystemFileIconsRules, ExtensionAndKey)
{
    // The extension starts after the last dot and keeps its case. A dot at the very start does not
    // count, so ".bashrc" has none, but in "..x" the last dot is at index 1 and the result is "x".
    // A dot at the end leaves nothing.
    const QList<std::pair<QString, QString>> extensions{{"noext", ""}, {".bashrc", ""}, {"name.", ""}, {"a.b.C", "C"},
        {"Report.PDF", "PDF"}, {"archive.tar.gz", "gz"}, {"..x", "x"}, {"", ""}, {".", ""}};
    for (const auto& [name, extension] : extensions)
        EXPECT_EQ(SystemFileIcons::extensionOf(name), extension) << name.toStdString();

    struct KeyCase {
        QString extension;
        bool isDirectory;
        QString key;
    };
    // A key is in lower case and loses one leading dot at most, so ".pdf" becomes "pdf" but "..x"
    // becomes ".x". A directory is "folder" whatever its name ends in.
    const QList<KeyCase> keys{{"PDF", false, "pdf"}, {".pdf", false, "pdf"}, {"..x", false, ".x"}, {"", false, ""},
        {"zip", true, "folder"}, {"", true, "folder"}};
    for (const KeyCase& c : keys)
        EXPECT_EQ(SystemFileIcons::keyFor(c.extension, c.isDirectory), c.key) << c.extension.toStdString();
    // An empty key is still a valid cache entry: files without an extension share one icon per
    // size.
    EXPECT_EQ(SystemFileIcons::cacheKey("", 32), "@32");
}

TEST(FileIcon, GroupsMatchWholeExtensionsInAnyCase)
{
    // The lookup ignores case but needs the whole extension without a dot: ".jpg" and "jpgx" both
    // fall to the generic glyph, unlike the key rule above, which drops the dot. "tiff" is in the
    // image group and "tif" is not, so spellings are listed one by one.
    const QList<std::pair<QString, QString>> cases{{"JPG", "file_image"}, {"tiff", "file_image"},
        {"tif", "file_generic"}, {"yml", "file_data"}, {"YAML", "file_data"}, {"mkv", "file_video"},
        {"m4a", "file_audio"}, {"7z", "file_archive"}, {"pdf", "file_document"}, {"csv", "file_spreadsheet"},
        {"odp", "file_presentation"}, {"C", "file_code"}, {"ps1", "file_script"}, {"apk", "file_app"},
        {"sqlite", "file_database"}, {"pem", "file_key"}, {"", "file_generic"}, {".jpg", "file_generic"},
        {"jpgx", "file_generic"}};
    for (const auto& [extension, glyph] : cases)
        EXPECT_EQ(getFileIcon(extension), glyph) << extension.toStdString();
}

TEST(Flatpak, FromTheInstallContext)
{
    // Builds a Linux context in which the only file that can exist is "/.flatpak-info", so each of
    // the two signs can be switched on alone.
    const auto context = [](QMap<QString, QString> env, bool infoFile) {
        kit::InstallContext c;
        c.operatingSystem = QStringLiteral("linux");
        c.environment = std::move(env);
        c.fileExists = [infoFile](const QString& path) { return infoFile && path == QStringLiteral("/.flatpak-info"); };
        return c;
    };
    EXPECT_TRUE(runningAsFlatpak(context({{"FLATPAK_ID", "app.tavelo.Transfer"}}, false)));
    EXPECT_TRUE(runningAsFlatpak(context({}, true)));
    // An ID of blanks counts as unset, and without the info file nothing else points to Flatpak.
    EXPECT_FALSE(runningAsFlatpak(context({{"FLATPAK_ID", "  "}}, false)));
    EXPECT_FALSE(runningAsFlatpak(context({}, false)));
    EXPECT_EQ(flatpakProvider(), flatpakProvider());
}

} // namespace
} // namespace tavelo::shared
