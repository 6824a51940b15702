// The updater's value types and pure rules: version order, the release JSON, install kinds, what is offered and
// pre-selected, and the saved-file helpers.
#include "app_update/domain/app_version.h"
#include "app_update/domain/download_choice.h"
#include "app_update/domain/install_context.h"
#include "app_update/domain/saved_file.h"
#include "app_update/services/version_comparator.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QSet>

namespace tavelo::kit {
namespace {

using Json = nlohmann::ordered_json;

// Turns the result into a word, so a failed comparison prints "newer" and "older" where it would
// otherwise print numbers.
const char* name(VersionComparison c)
{
    switch (c) {
    case VersionComparison::newer:
        return "newer";
    case VersionComparison::older:
        return "older";
    case VersionComparison::same:
        return "same";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when an enumerator is added and not handled here.
    return "?";
}

TEST(VersionComparatorTest, OrdersVersionTexts)
{
    struct Case {
        const char* a;
        const char* b;
        // Describes a as seen from b: "newer" means that a is the newer of the two.
        VersionComparison expected;
    };
    using enum VersionComparison;
    // The text is split into three numbers and an optional pre-release part. In "1.2.3-beta.2"
    // against "1.2.3-beta.11" the numbers and "beta" are equal, so 2 against 11 decides; as text,
    // "11" would come first. "vv1" loses one "v", the remaining "v1" is no number, and the result
    // equals 0.0.0. Build metadata is dropped when it follows the numbers directly, but it counts
    // once a pre-release part has begun.
    const Case cases[] = {
        {"v1.2.3", "1.2.3", same}, {"V2", "2.0.0", same}, {"1.2", "1.2.0", same},
        {"1.2.3.9", "1.2.3", same}, // only three numbers count
        {"1.2.3+45", "1.2.3+46", same}, // build metadata ignored
        {"  1.2.3\t", "1.2.3", same}, {"1.2.3-beta", "1.2.3", older}, {"1.2.3", "1.2.3-beta", newer},
        {"1.2.3-", "1.2.3", older}, // an empty pre-release text still is one
        {"1.2.3-alpha.1", "1.2.3-alpha.beta", older}, // numeric identifiers are lower
        {"1.2.3-beta.2", "1.2.3-beta.11", older}, // numerically, not by text
        {"1.2.3-beta", "1.2.3-beta.1", older}, // a missing identifier is empty and lower
        {"1.2.3-rc.B", "1.2.3-rc.a", older}, // by UTF-16 code units
        {"1.x.3", "1.0.3", same}, // a part that is no number counts as 0
        {"1.2.3-rc+7", "1.2.3-rc", newer}, // "+7" stays in the pre-release text
        {"1.2.3-rc+7", "1.2.3-rc+7", same}, {"1.10.0", "1.9.9", newer}, {"2.0.0", "10.0.0", older},
        {"99999999999999999999.1", "0.1", same}, // too large for a number: 0
        {"vv1", "0.0.0", same}, // only one "v" is dropped
        {"1.2.3-beta-2", "1.2.3-beta", newer}, // split at the first "-" only
    };
    const VersionComparator& comparator = VersionComparator::shared();
    for (const Case& c : cases) {
        EXPECT_STREQ(name(comparator.compare(QString::fromUtf8(c.a), QString::fromUtf8(c.b))), name(c.expected))
            << c.a << " vs " << c.b;
        // isNewer() must agree with compare() in each row. Equal versions give false, so two texts
        // that differ in build metadata alone are not taken for an update.
        EXPECT_EQ(comparator.isNewer(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected == newer) << c.a;
    }
}

TEST(AppVersionJsonTest, ReadsDefaultsKeepsOrderAndOverwritesPlatform)
{
    const Json json = Json::parse(R"({
        "version": "1.5.0",
        "downloads": {
            "macos": {"platform": "windows", "url": "https://h/a.dmg", "filename": "a.dmg"},
            "macos_pkg": {"url": "https://h/a.pkg", "filename": "a.pkg", "fileSize": 2048, "checksum": "ab",
                          "installerType": "pkg", "architecture": "universal"}
        }
    })");
    // Taken before reading, as the lower bound for a release date that the JSON does not give.
    const QDateTime before = QDateTime::currentDateTime();
    const AppVersion release = AppVersion::fromJson(json);
    EXPECT_EQ(release.version, "1.5.0");
    EXPECT_FALSE(release.releaseName || release.releaseNotes || release.minUpgradeVersion);
    EXPECT_TRUE(release.isStable);
    EXPECT_FALSE(release.isPreRelease);
    EXPECT_FALSE(release.isCritical);
    // The second of slack keeps the check valid if the stored time is less precise than the clock
    // reading taken above.
    EXPECT_GE(release.releasedAt, before.addSecs(-1)); // absent: the time of reading
    // Stops the test on a wrong count, because the following lines index both entries.
    ASSERT_EQ(release.downloads.size(), 2u);
    EXPECT_EQ(release.downloads[0].first, "macos"); // the JSON order
    EXPECT_EQ(release.downloads[0].second.platform, "macos"); // the key wins over "windows"
    EXPECT_EQ(release.downloads[0].second.fileSize, 0);
    EXPECT_EQ(release.downloads[0].second.checksum, "");
    // An absent architecture stays unset, whereas an absent size becomes 0 and an absent checksum
    // an empty text. The difference shows again in toJson(), which leaves the unset architecture
    // out.
    EXPECT_FALSE(release.downloads[0].second.architecture);
    EXPECT_EQ(release.downloads[1].second.fileSize, 2048);
    EXPECT_EQ(release.downloads[1].second.architecture, "universal");

    // Written back in the fixed key order, "architecture" only when present; read back to the same value.
    const Json written = release.toJson();
    // ordered_json iterates in insertion order, so this list shows the order in which toJson()
    // wrote the keys and not an alphabetical one.
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items())
        keys.push_back(key);
    EXPECT_EQ(keys,
        (std::vector<std::string>{"version", "releaseName", "releaseNotes", "releasedAt", "isStable", "isPreRelease",
            "isCritical", "minUpgradeVersion", "downloads"}));
    // An unset release name is written as null, not left out as the architecture is. Reading
    // treats null as absent, so the value still survives the round trip.
    EXPECT_TRUE(written["releaseName"].is_null());
    EXPECT_FALSE(written["downloads"]["macos"].contains("architecture"));
    const AppVersion again = AppVersion::fromJson(written);
    // The date came from the clock, so this holds only if the written text keeps as much precision
    // as the value in memory.
    EXPECT_EQ(again.releasedAt, release.releasedAt);
    // Compares keys, order and contents together. The platform that was replaced by its key is
    // part of this, so reading the written form must change nothing further.
    EXPECT_EQ(again.downloads, release.downloads);
}

TEST(AppVersionJsonTest, DateTimesWithAndWithoutZone)
{
    const AppVersion utc = AppVersion::fromJson(Json::parse(R"({"version":"1","releasedAt":"2024-03-01T10:00:00Z"})"));
    const AppVersion offset
        = AppVersion::fromJson(Json::parse(R"({"version":"1","releasedAt":"2024-03-01T12:00:00+02:00"})"));
    const AppVersion local = AppVersion::fromJson(Json::parse(R"({"version":"1","releasedAt":"2024-03-01T10:00:00"})"));
    // 12:00 at two hours ahead of UTC is 10:00 UTC. The instants are compared, so the check does
    // not depend on how each value keeps its zone.
    EXPECT_EQ(utc.releasedAt.toMSecsSinceEpoch(), offset.releasedAt.toMSecsSinceEpoch());
    // A text without a zone is read as local time. The expected value is built as local time too,
    // so the test holds in whatever zone it runs.
    EXPECT_EQ(local.releasedAt, QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::LocalTime));
    EXPECT_EQ(AppVersion::fromJson(utc.toJson()).releasedAt.toMSecsSinceEpoch(), utc.releasedAt.toMSecsSinceEpoch());
}

TEST(AppVersionJsonTest, WrongTypesAndBadDatesAreErrors)
{
    // The two errors are kept apart by cause: a value of the wrong JSON type, or a required one
    // that is absent, is a type error, while a text that cannot be read as a date is a format
    // error.
    struct Case {
        const char* json;
        bool formatError; // else a type error
    };
    // Nothing is converted to make it fit: "true" is no boolean, "12" is no size, and 1.5 is
    // refused, not cut to 1. A number given as the release date is a type error, since it fails
    // before any date parsing.
    const Case cases[] = {
        {R"({})", false}, // no version
        {R"({"version": 3})", false},
        {R"({"version": "1", "isStable": "true"})", false}, // a text where a boolean belongs
        {R"({"version": "1", "releaseName": 5})", false},
        {R"({"version": "1", "downloads": []})", false},
        {R"({"version": "1", "downloads": {"linux_deb": "x"}})", false},
        {R"({"version": "1", "downloads": {"linux_deb": {"filename": "x.deb"}}})", false}, // no url
        {R"({"version": "1", "downloads": {"linux_deb": {"url": "u", "filename": "x", "fileSize": 1.5}}})", false},
        {R"({"version": "1", "downloads": {"linux_deb": {"url": "u", "filename": "x", "fileSize": "12"}}})", false},
        {R"({"version": "1", "releasedAt": "yesterday"})", true},
        {R"({"version": "1", "releasedAt": 1700000000})", false},
    };
    for (const Case& c : cases) {
        // Parsed outside the expectation, so a mistake in the JSON of a row would surface as a
        // parse error and not be mixed up with the errors under test.
        const Json json = Json::parse(c.json);
        if (c.formatError)
            EXPECT_THROW(AppVersion::fromJson(json), UpdateFormatError) << c.json;
        else
            EXPECT_THROW(AppVersion::fromJson(json), UpdateTypeError) << c.json;
    }
    // Null is the same as absent.
    const AppVersion nulls = AppVersion::fromJson(Json::parse(
        R"({"version":"1","isStable":null,"downloads":{"linux_deb":{"url":"u","filename":"x","fileSize":null}}})"));
    // A null flag takes the default, which is true for isStable and so differs from what reading
    // null as false would give.
    EXPECT_TRUE(nulls.isStable);
    EXPECT_EQ(nulls.downloads.at(0).second.fileSize, 0);
}

TEST(DownloadInfoTest, FileSizeFormatted)
{
    // The unit is chosen from the byte count before rounding: 1,048,575 bytes is just under 1 MB,
    // so it stays in KB and rounds to "1024.0 KB". Plain bytes have no decimal, larger units have
    // one; 5,905,580,032 divided by 1,073,741,824 is exactly 5.5.
    const std::pair<qint64, const char*> cases[]
        = {{0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"}, {1'048'575, "1024.0 KB"},
            {1'048'576, "1.0 MB"}, {1'073'741'823, "1024.0 MB"}, {1'073'741'824, "1.0 GB"}, {5'905'580'032, "5.5 GB"}};
    for (const auto& [size, text] : cases) {
        DownloadInfo info;
        info.fileSize = size;
        EXPECT_EQ(info.fileSizeFormatted(), QString::fromLatin1(text)) << size;
    }
}

// A Linux context whose probes see exactly `files`.
InstallContext linuxContext(QSet<QString> files, QMap<QString, QString> environment = {},
    QString executable = QStringLiteral("/opt/tavelo/bin/tavelo-transfer"))
{
    InstallContext context;
    context.operatingSystem = QStringLiteral("linux");
    context.architecture = QStringLiteral("x64");
    context.executablePath = std::move(executable);
    context.environment = std::move(environment);
    // The set is moved into the function, so the probe owns it and keeps working when the context
    // is copied into a table of cases. Paths must match exactly.
    context.fileExists = [files = std::move(files)](const QString& path) { return files.contains(path); };
    return context;
}

InstallContext macContext()
{
    // Starts from a Linux context that sees no files and replaces system and architecture. No
    // probe is needed, as the operating system alone settles the kind on macOS.
    InstallContext context = linuxContext({});
    context.operatingSystem = QStringLiteral("macos");
    context.architecture = QStringLiteral("arm64");
    return context;
}

// Builds a release whose downloads follow the order of the given keys, so a test can choose an
// order that differs from the one in which they are offered.
AppVersion releaseWith(const QStringList& keys)
{
    AppVersion release;
    release.version = QStringLiteral("2.0.0");
    for (const QString& key : keys) {
        DownloadInfo info;
        // Set by hand because these entries do not pass through fromJson(), which otherwise takes
        // the platform from the key. platformsOf() relies on it.
        info.platform = key;
        info.url = QStringLiteral("https://h/") + key;
        info.filename = key;
        release.downloads.emplace_back(key, info);
    }
    return release;
}

QStringList platformsOf(const std::vector<DownloadInfo>& downloads)
{
    QStringList keys;
    for (const DownloadInfo& d : downloads)
        keys << d.platform;
    return keys;
}

TEST(InstallContextTest, KindsOfferAndPreSelection)
{
    // The presence of this file marks an installation from a .deb package. The rows for Flatpak
    // and AppImage include it as well, to show that those two are tested first.
    const QString deb = QString::fromLatin1(kDebPackageListFile);
    struct Case {
        const char* what;
        InstallContext context;
        InstallKind kind;
        // The formats that may be pre-selected, best first; empty where the system manages
        // updates.
        QStringList preference;
    };
    using enum InstallKind;
    // Several rows hold more than one sign, which fixes the order of the tests: Flatpak, then
    // AppImage, then deb, then rpm. An rpm installation needs both the tool and an executable
    // under /usr, so the default path under /opt stays unpackaged. For an unpackaged copy the
    // tools found shape the preference, with the AppImage last. A FLATPAK_ID of blanks counts as
    // unset.
    const Case cases[] = {
        {"flatpak by id", linuxContext({}, {{"FLATPAK_ID", "com.example.App"}}), linuxFlatpak, {}},
        {"flatpak by info file", linuxContext({"/.flatpak-info", deb}), linuxFlatpak, {}},
        {"blank flatpak id", linuxContext({}, {{"FLATPAK_ID", "  "}}), linuxUnpackaged, {"linux_appimage"}},
        {"appimage", linuxContext({deb}, {{"APPIMAGE", "/home/me/T.AppImage"}}), linuxAppImage, {"linux_appimage"}},
        {"deb", linuxContext({deb, "/usr/bin/rpm"}), linuxDeb, {"linux_deb", "linux_appimage"}},
        {"rpm", linuxContext({"/usr/bin/rpm"}, {}, "/usr/bin/tavelo-transfer"), linuxRpm,
            {"linux_rpm", "linux_appimage"}},
        {"rpm tool but not under /usr", linuxContext({"/usr/bin/rpm"}), linuxUnpackaged,
            {"linux_rpm", "linux_appimage"}},
        {"unpackaged on a dpkg system", linuxContext({"/usr/bin/dpkg"}), linuxUnpackaged,
            {"linux_deb", "linux_appimage"}},
        {"unpackaged with both tools", linuxContext({"/usr/bin/dpkg", "/usr/bin/rpm"}), linuxUnpackaged,
            {"linux_deb", "linux_rpm", "linux_appimage"}},
        {"macos", macContext(), macosApp, {"macos_pkg", "macos"}},
    };
    // The server's order differs from the offer order on purpose; "windows" is never offered here.
    const AppVersion release
        = releaseWith({"windows", "linux_appimage", "linux_rpm", "macos", "linux_deb", "macos_pkg"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.context.kind(), c.kind);
        EXPECT_EQ(c.context.updatesManagedBySystem(), c.kind == linuxFlatpak);
        EXPECT_EQ(c.context.defaultKeyPreference(), c.preference);
        // The offer depends on the system and not on the package format: each Linux kind except
        // Flatpak gets all three Linux files, even if the matching tool is absent. The preference
        // narrows the pre-selection alone.
        const QStringList offered = platformsOf(release.downloadsFor(c.context));
        if (c.kind == linuxFlatpak)
            EXPECT_TRUE(offered.isEmpty());
        else if (c.kind == macosApp)
            EXPECT_EQ(offered, (QStringList{"macos_pkg", "macos"}));
        else
            EXPECT_EQ(offered, (QStringList{"linux_deb", "linux_rpm", "linux_appimage"}));
        // With no stored choice the first preferred format wins, since this release holds every
        // format named in the preferences. Flatpak has no preference and so gets no selection.
        EXPECT_EQ(defaultDownloadKey(c.context, offered, std::nullopt),
            c.preference.isEmpty() ? std::nullopt : std::optional(c.preference.first()));
    }
    InstallContext other = linuxContext({});
    // An unrecognised system gives the kind "unknown" and an empty offer, even though the release
    // holds Linux files and the probes are those of a Linux context.
    other.operatingSystem = QStringLiteral("plan9");
    EXPECT_EQ(other.kind(), unknown);
    EXPECT_TRUE(release.downloadsFor(other).empty());
}

TEST(InstallContextTest, DefaultKeyFollowsTheStoredFormatWhileOffered)
{
    const InstallContext mac = macContext();
    const QStringList both{"macos_pkg", "macos"};
    // The stored choice beats the preference, which would have picked "macos_pkg". It applies only
    // while that format is still offered; otherwise the preference decides again, as the next line
    // shows.
    EXPECT_EQ(defaultDownloadKey(mac, both, QStringLiteral("macos")), "macos");
    EXPECT_EQ(defaultDownloadKey(mac, {"macos_pkg"}, QStringLiteral("macos")), "macos_pkg"); // no longer offered
    EXPECT_EQ(defaultDownloadKey(mac, {}, std::nullopt), std::nullopt);
    const InstallContext debian = linuxContext({"/usr/bin/dpkg"});
    // dpkg makes the preference deb, then AppImage. This release has no deb, so the AppImage is
    // selected. The rpm file is offered first but is not in the preference, and when it stands
    // alone nothing is selected.
    EXPECT_EQ(defaultDownloadKey(debian, {"linux_rpm", "linux_appimage"}, std::nullopt), "linux_appimage");
    EXPECT_EQ(defaultDownloadKey(debian, {"linux_rpm"}, std::nullopt), std::nullopt);
    // Flatpak rules out a selection before the stored format is looked at, even when that format
    // is stored and offered.
    EXPECT_EQ(defaultDownloadKey(linuxContext({}, {{"FLATPAK_ID", "x"}}), {"linux_deb"}, QStringLiteral("linux_deb")),
        std::nullopt);
    // A release holding only other platforms' files offers nothing on macOS.
    EXPECT_TRUE(releaseWith({"windows", "linux_deb"}).downloadsFor(mac).empty());
}

TEST(InstallContextTest, CurrentProcess)
{
    const InstallContext current = InstallContext::current();
    // Reads the real process, so this test expects to be run on Linux.
    EXPECT_EQ(current.operatingSystem, "linux");
    EXPECT_EQ(current.architecture, architectureOf());
    EXPECT_FALSE(current.executablePath.isEmpty());
    // Tries the real file probe on a file that must exist, the running test program itself.
    EXPECT_TRUE(current.fileExists(current.executablePath));
#if defined(__x86_64__)
    // The literal name can be checked only where the processor type is known at compile time,
    // hence the guard around it.
    EXPECT_EQ(architectureOf(), "x64");
#endif
}

TEST(SavedFileTest, FormatsQuotingCommandsAndFolders)
{
    // The extension is matched without regard to case and taken from the last dot of the last
    // component, so "x.tar.gz" is judged by "gz" and comes out as other. An .msix file and an
    // .msixbundle share one format.
    const std::pair<const char*, SavedFileFormat> formats[] = {
        {"C:\\Users\\me\\Setup.EXE", SavedFileFormat::exe},
        {"/a/b/app.msixbundle", SavedFileFormat::msix},
        {"app.MSIX", SavedFileFormat::msix},
        {"x.msi", SavedFileFormat::msi},
        {"x.zip", SavedFileFormat::zip},
        {"x.pkg", SavedFileFormat::pkg},
        {"x.dmg", SavedFileFormat::dmg},
        {"/home/me/x (2).deb", SavedFileFormat::deb},
        {"x.rpm", SavedFileFormat::rpm},
        {"Tavelo.AppImage", SavedFileFormat::appImage},
        {"/home/me/README", SavedFileFormat::other},
        {"/home/me/.deb", SavedFileFormat::other}, // the dot is the name's first character
        {"/home/x.deb/file", SavedFileFormat::other}, // only the last component counts
        {"x.tar.gz", SavedFileFormat::other},
    };
    for (const auto& [path, format] : formats)
        EXPECT_EQ(savedFileFormatOf(QString::fromUtf8(path)), format) << path;

    // A single quote cannot stand inside a single-quoted shell text. Each one therefore closes the
    // quotes, adds an escaped quote and opens them again, which gives the sequence '\'' in the
    // middle of the path.
    EXPECT_EQ(shellQuote(QStringLiteral("/home/me/it's here.deb")), QStringLiteral("'/home/me/it'\\''s here.deb'"));
    // An empty text must still yield a pair of quotes, or the argument would vanish from the
    // command.
    EXPECT_EQ(shellQuote(QString()), QStringLiteral("''"));

    // The space makes quoting matter: unquoted, the shell would see two file names.
    const QString path = QStringLiteral("/home/me/Downloads/x y.deb");
    struct Command {
        QString path;
        QSet<QString> tools;
        std::optional<QString> expected;
    };
    // The format is looked at first, then the tools in a fixed order. With both dnf and zypper
    // present dnf is used, and with neither the command falls back to rpm; a .deb falls back from
    // apt to dpkg in the same way. A .pkg file has no command even though apt is there.
    const Command commands[] = {
        {path, {"/usr/bin/apt"}, "sudo apt install '/home/me/Downloads/x y.deb'"},
        {path, {}, "sudo dpkg -i '/home/me/Downloads/x y.deb'"},
        {"/t/x.rpm", {"/usr/bin/dnf", "/usr/bin/zypper"}, "sudo dnf install '/t/x.rpm'"},
        {"/t/x.rpm", {"/usr/bin/zypper"}, "sudo zypper install '/t/x.rpm'"},
        {"/t/x.rpm", {}, "sudo rpm -U '/t/x.rpm'"},
        {"/t/T.AppImage", {}, "chmod +x '/t/T.AppImage'"},
        {"/t/x.pkg", {"/usr/bin/apt"}, std::nullopt},
    };
    // The tools become the files that the context can see, so each row decides which programs
    // appear to be installed.
    for (const Command& c : commands)
        EXPECT_EQ(installCommandFor(c.path, linuxContext(c.tools)), c.expected) << c.path.toStdString();

    EXPECT_EQ(updateFolderName(QStringLiteral("/home/me/Downloads/x.deb")), "Downloads");
    EXPECT_EQ(updateFolderName(QStringLiteral("C:\\Users\\me\\Downloads\\x.exe")), "Downloads");
    // A bare file name has no folder to report, so the input comes back unchanged. Empty pieces
    // between separators do not count, which is why the path on the next line also has just one
    // piece.
    EXPECT_EQ(updateFolderName(QStringLiteral("x.deb")), "x.deb");
    EXPECT_EQ(updateFolderName(QStringLiteral("//x.deb/")), "//x.deb/"); // one piece: the whole path
}

} // namespace
} // namespace tavelo::kit
