// The update service against a loopback HTTPS server: the check's request and answers, and downloads with their
// naming, verification, transport rules, time limits and cancellation.
#include "app_update/services/app_update_service.h"

#include "https_test_server.h"
#include "platform/openssl_util.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

namespace tavelo::kit {
namespace {

using test::HttpsTestServer;
using test::runTask;
using test::TestRoute;

// The inactivity limit of the stall cases; every other case gets one that a slow handshake on a busy machine never
// reaches, so only a stall can end a call by the limit.
constexpr std::chrono::milliseconds kShortLimit{150};
constexpr std::chrono::milliseconds kPatientLimit{20'000};
constexpr qint64 kFastMs = 1000; // stalls and cancels must end well within this

struct LogLine {
    QString level;
    QString message;
    QString tag;
};

InstallContext bareLinuxContext(QMap<QString, QString> environment = {})
{
    InstallContext context;
    context.operatingSystem = QStringLiteral("linux");
    context.architecture = QStringLiteral("x64");
    context.executablePath = QStringLiteral("/opt/tavelo/bin/tavelo-transfer");
    context.environment = std::move(environment);
    context.fileExists = [](const QString&) { return false; };
    return context;
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(47);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class AppUpdateServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.ok()) << "the test server did not start";
        ASSERT_TRUE(dir.isValid());
        folder = dir.path();
        installer = randomBytes(100 * 1024);
        digest = sha256Hex(installer);
        installerFile = QDir(scratch.path()).filePath(QStringLiteral("installer.bin"));
        writeFile(installerFile, installer);
        server.route("/files/x.deb", TestRoute::file(installerFile));
    }

    std::unique_ptr<AppUpdateService> makeService(QString baseUrl = {}, AppUpdateServiceOptions options = {})
    {
        if (options.extraCaCertificates.isEmpty())
            options.extraCaCertificates = {server.caCertificate()};
        if (options.inactivityLimit == kUpdateInactivityLimit)
            options.inactivityLimit = kPatientLimit;
        if (!options.installContextSource)
            options.installContextSource = [this] { return context; };
        if (!options.versionSource)
            options.versionSource = [] { return std::pair(QStringLiteral("1.4.0"), QStringLiteral("7")); };
        return std::make_unique<AppUpdateService>(
            baseUrl.isNull() ? server.url(QString()) : baseUrl,
            [this](const QString& level, const QString& message, const QString& tag) {
                logs.push_back({level, message, tag});
            },
            std::move(options));
    }

    DownloadInfo info(QString checksum = {}, QString url = {})
    {
        DownloadInfo d;
        d.platform = QStringLiteral("linux_deb");
        d.url = url.isEmpty() ? server.url(QStringLiteral("/files/x.deb")) : url;
        d.filename = QStringLiteral("x.deb");
        d.fileSize = installer.size();
        d.checksum = std::move(checksum);
        return d;
    }

    QStringList folderEntries() const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    bool logged(const QString& level, const QString& message) const
    {
        return std::any_of(
            logs.begin(), logs.end(), [&](const LogLine& l) { return l.level == level && l.message == message; });
    }

    HttpsTestServer server;
    QTemporaryDir dir;
    QTemporaryDir scratch;
    QString folder;
    QByteArray installer;
    QString digest;
    QString installerFile;
    InstallContext context = bareLinuxContext();
    std::vector<LogLine> logs;
};

// What a call ended with: a value, an AppUpdateException (code and message), or another error.
struct Outcome {
    QString code;
    QString message;
    bool typeError = false;
};

template <typename T> Outcome outcomeOf(QCoro::Task<T> task, std::optional<T>* value = nullptr)
{
    try {
        T result = runTask(std::move(task));
        if (value)
            *value = std::move(result);
        return {};
    } catch (const AppUpdateException& e) {
        return {e.code(), e.message()};
    } catch (const UpdateTypeError& e) {
        return {{}, QString::fromUtf8(e.what()), true};
    }
}

QByteArray releaseJson(const char* version)
{
    return QByteArray(R"({"version":")") + version
        + R"(","releasedAt":"2024-03-01T10:00:00Z","downloads":{"linux_deb":{"url":"https://h/x.deb","filename":"x.deb"}}})";
}

TEST_F(AppUpdateServiceTest, CheckAnswers)
{
    const QString latest = QStringLiteral("/api/public/app/latest");
    const QByteArray port = QByteArray::number(server.port());
    struct Case {
        const char* what;
        TestRoute route;
        std::optional<QString> version; // the release given back
        QString code = {}; // or the failure
        QString message = {};
        bool typeError = false;
    };
    const Case cases[] = {
        {"204", TestRoute::statusOnly(204), std::nullopt},
        {"newer", TestRoute::json(releaseJson("1.5.0")), QStringLiteral("1.5.0")},
        {"the running version", TestRoute::json(releaseJson("v1.4.0")), std::nullopt},
        {"older", TestRoute::json(releaseJson("1.3.9")), std::nullopt},
        {"500", TestRoute::statusOnly(500), std::nullopt, "CHECK_FAILED", "Failed to check for updates: 500"},
        {"404", TestRoute::statusOnly(404), std::nullopt, "CHECK_FAILED", "Failed to check for updates: 404"},
        {"html", TestRoute::html("<html><body>Maintenance</body></html>"), std::nullopt, "PARSE_ERROR"},
        {"unreadable date", TestRoute::json(R"({"version":"2.0.0","releasedAt":"soon"})"), std::nullopt, "PARSE_ERROR",
            "Invalid response format: Invalid date format: soon"},
        {"json list", TestRoute::json("[1,2]"), std::nullopt, {}, {}, true},
        {"wrong type", TestRoute::json(R"({"version":"2.0.0","isCritical":"yes"})"), std::nullopt, {}, {}, true},
        {"redirect to https", TestRoute::redirect("https://127.0.0.1:" + port + "/moved"), QStringLiteral("9.0.0")},
        {"redirect to http", TestRoute::redirect("http://127.0.0.1:" + port + "/moved"), std::nullopt, "NETWORK_ERROR",
            "Network error: HTTPS is required (http://127.0.0.1:" + QString::fromLatin1(port) + "/moved)"},
        {"stall", TestRoute{.stallBeforeHead = true}, std::nullopt, "NETWORK_ERROR",
            "Network error: the server sent nothing for 0.15 s"},
        {"cut body", TestRoute{.body = releaseJson("2.0.0"), .cutAfter = 10}, std::nullopt, "NETWORK_ERROR"},
    };
    server.route("/moved", TestRoute::json(releaseJson("9.0.0")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.route(latest.toLatin1(), c.route);
        const size_t movedBefore = server.requestsTo("/moved").size();
        AppUpdateServiceOptions limit;
        limit.inactivityLimit = QByteArrayView(c.what) == "stall" ? kShortLimit : kPatientLimit;
        auto service = makeService({}, std::move(limit));
        std::optional<std::optional<AppVersion>> result;
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = outcomeOf(service->checkForUpdates(false), &result);
        EXPECT_LT(clock.elapsed(), QByteArrayView(c.what) == "stall" ? kFastMs : 5000);
        EXPECT_EQ(outcome.code, c.code) << outcome.message.toStdString();
        EXPECT_EQ(outcome.typeError, c.typeError);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(outcome.message, c.message);
        }
        if (c.code == "PARSE_ERROR") {
            EXPECT_TRUE(outcome.message.startsWith("Invalid response format: ")) << outcome.message.toStdString();
        }
        if (c.code.isEmpty() && !c.typeError) {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->has_value() ? std::optional((*result)->version) : std::nullopt, c.version);
        }
        if (QByteArrayView(c.what) == "redirect to http") {
            EXPECT_EQ(server.requestsTo("/moved").size(), movedBefore) << "the insecure target is never asked";
        }
    }
}

TEST_F(AppUpdateServiceTest, CheckSendsExactlyTheQueryAndHeaders)
{
    server.route("/portal/api/public/app/latest", TestRoute::statusOnly(204));
    auto service = makeService(server.url(QStringLiteral("/portal?old=1")));
    EXPECT_FALSE(runTask(service->checkForUpdates(false)));
    EXPECT_FALSE(runTask(service->checkForUpdates(true)));
    context.architecture.reset();
    EXPECT_FALSE(runTask(service->checkForUpdates(false)));

    const auto requests = server.requestsTo("/portal/api/public/app/latest");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target,
        "/portal/api/public/app/latest?platform=linux&arch=x64&currentVersion=1.4.0&application=TAVELO_TRANSFER");
    EXPECT_EQ(requests[1].target,
        "/portal/api/public/app/latest?platform=linux&arch=x64&currentVersion=1.4.0"
        "&application=TAVELO_TRANSFER&includePreRelease=true");
    EXPECT_EQ(requests[2].target,
        "/portal/api/public/app/latest?platform=linux&currentVersion=1.4.0&application=TAVELO_TRANSFER");
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.header("User-Agent"), "TaveloTransfer/1.4.0 (linux)");
    }
}

TEST_F(AppUpdateServiceTest, CheckRefusalsBeforeAnyRequest)
{
    // Plain http, an unparsable base URL, a copy the system updates, and a server whose certificate is not trusted.
    Outcome http = outcomeOf(makeService(QStringLiteral("http://127.0.0.1:1"))->checkForUpdates(false));
    EXPECT_EQ(http.code, "NETWORK_ERROR");
    EXPECT_EQ(http.message, "Network error: HTTPS is required (http://127.0.0.1:1)");
    EXPECT_TRUE(logged("error", "Network error checking for updates: HTTPS is required (http://127.0.0.1:1)"));

    Outcome unparsable = outcomeOf(makeService(QStringLiteral("https://[::1"))->checkForUpdates(false));
    EXPECT_EQ(unparsable.code, "PARSE_ERROR");

    context = bareLinuxContext({{"FLATPAK_ID", "com.example.Tavelo"}});
    EXPECT_FALSE(runTask(makeService()->checkForUpdates(true)));
    EXPECT_TRUE(logged("info", "Update check skipped: the system updates this copy"));
    EXPECT_TRUE(server.requests().empty());

    context = bareLinuxContext();
    server.route("/api/public/app/latest", TestRoute::json(releaseJson("9.0.0")));
    auto strict = std::make_unique<AppUpdateService>(server.url(QString()), UpdateLogger(),
        AppUpdateServiceOptions{.inactivityLimit = kPatientLimit, .installContextSource = [this] { return context; }});
    EXPECT_EQ(outcomeOf(strict->checkForUpdates(false)).code, "NETWORK_ERROR");

    Outcome refused = outcomeOf(makeService(QStringLiteral("https://127.0.0.1:1"))->checkForUpdates(false));
    EXPECT_EQ(refused.code, "NETWORK_ERROR");
    EXPECT_TRUE(refused.message.startsWith("Network error: "));
}

TEST_F(AppUpdateServiceTest, DownloadCases)
{
    const QString port = QString::number(server.port());
    enum Checksum { none, good, upperPrefixed, wrong };
    struct Case {
        const char* what;
        TestRoute route;
        Checksum checksum;
        QString savedAs = {}; // or the failure:
        QString code = {};
        QString message = {}; // exact, or a prefix when it ends with "*"
    };
    const Case cases[] = {
        {"verified", TestRoute::file(installerFile), good, "x.deb"},
        {"upper-case prefix and digits", TestRoute::file(installerFile), upperPrefixed, "x.deb"},
        {"unverified", TestRoute::file(installerFile), none, "x.deb"},
        {"wrong digest", TestRoute::file(installerFile), wrong, {}, "CHECKSUM_FAILED", "Checksum verification failed"},
        {"404", TestRoute::statusOnly(404), good, {}, "DOWNLOAD_FAILED", "Download failed: 404"},
        {"500", TestRoute::statusOnly(500), none, {}, "DOWNLOAD_FAILED", "Download failed: 500"},
        {"cut body", TestRoute{.filePath = installerFile, .cutAfter = 4096}, none, {}, "NETWORK_ERROR",
            "Network error during download: the connection closed after *"},
        {"stall", TestRoute{.filePath = installerFile, .stallAfter = 4096}, good, {}, "NETWORK_ERROR",
            "Network error during download: the server sent nothing for 0.15 s"},
        {"redirect to https", TestRoute::redirect(server.url("/files/x.deb").toLatin1()), good, "x.deb"},
        {"redirect to http", TestRoute::redirect(("http://127.0.0.1:" + port + "/files/x.deb").toLatin1()), good, {},
            "NETWORK_ERROR",
            "Network error during download: HTTPS is required (http://127.0.0.1:" + port + "/files/x.deb)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir caseDir;
        folder = caseDir.path();
        writeFile(QDir(folder).filePath("x.deb.part"), "the user's own file"); // never touched
        server.route("/case", c.route);
        QString checksum;
        if (c.checksum == good)
            checksum = digest;
        else if (c.checksum == upperPrefixed)
            checksum = "SHA256:" + digest.toUpper();
        else if (c.checksum == wrong)
            checksum = QString(64, QLatin1Char('0'));
        std::vector<double> fractions;
        AppUpdateServiceOptions limit;
        limit.inactivityLimit = QByteArrayView(c.what) == "stall" ? kShortLimit : kPatientLimit;
        auto service = makeService({}, std::move(limit));
        std::optional<QString> saved;
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = outcomeOf(service->downloadInstaller(info(checksum, server.url("/case")), folder,
                                              [&](double f, qint64, qint64) { fractions.push_back(f); }),
            &saved);
        EXPECT_LT(clock.elapsed(), QByteArrayView(c.what) == "stall" ? kFastMs : 5000);
        EXPECT_EQ(outcome.code, c.code) << outcome.message.toStdString();
        if (c.message.endsWith('*')) {
            EXPECT_TRUE(outcome.message.startsWith(c.message.chopped(1))) << outcome.message.toStdString();
        } else if (!c.message.isEmpty()) {
            EXPECT_EQ(outcome.message, c.message);
        }
        QStringList expectedEntries{"x.deb.part"};
        if (!c.savedAs.isEmpty()) {
            ASSERT_TRUE(saved);
            EXPECT_EQ(*saved, QDir(folder).filePath(c.savedAs));
            EXPECT_EQ(readAll(*saved), installer);
            ASSERT_FALSE(fractions.empty());
            EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
            EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
            expectedEntries.prepend(c.savedAs);
        }
        EXPECT_EQ(folderEntries(), expectedEntries) << "no part file is left, nothing else is touched";
        EXPECT_EQ(readAll(QDir(folder).filePath("x.deb.part")), "the user's own file");
    }
}

TEST_F(AppUpdateServiceTest, DownloadRefusals)
{
    auto service = makeService();
    Outcome http
        = outcomeOf(service->downloadInstaller(info(digest, QStringLiteral("http://127.0.0.1:1/x.deb")), folder, {}));
    EXPECT_EQ(http.code, "NETWORK_ERROR");
    EXPECT_EQ(http.message, "Network error during download: HTTPS is required (http://127.0.0.1:1/x.deb)");

    for (const QString& unwritable : {folder + "/missing", QStringLiteral("/proc/self")}) {
        Outcome notWritable = outcomeOf(service->downloadInstaller(info(digest), unwritable, {}));
        EXPECT_EQ(notWritable.code, "FOLDER_NOT_WRITABLE");
        EXPECT_EQ(notWritable.message, "Cannot save in " + unwritable);
        EXPECT_FALSE(runTask(service->folderIsWritable(unwritable)));
    }
    EXPECT_TRUE(runTask(service->folderIsWritable(folder)));
    EXPECT_TRUE(folderEntries().isEmpty()) << "the probe file is gone";

    DownloadInfo badName = info(digest);
    badName.filename = QStringLiteral("a:b.deb");
    EXPECT_EQ(outcomeOf(service->downloadInstaller(badName, folder, {})).code, "INVALID_FILENAME");

    context = bareLinuxContext({{"FLATPAK_ID", "com.example.Tavelo"}});
    Outcome managed = outcomeOf(makeService()->downloadInstaller(info(digest), folder, {}));
    EXPECT_EQ(managed.code, "MANAGED_BY_SYSTEM");
    EXPECT_EQ(managed.message, "The system updates this copy; nothing is downloaded");
    EXPECT_TRUE(logged("warning", "Download refused: the system updates this copy"));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(folderEntries().isEmpty());
}

TEST_F(AppUpdateServiceTest, FileNames)
{
    EXPECT_EQ(safeUpdateFileName(QStringLiteral("../../x.pkg")), "x.pkg");
    EXPECT_EQ(safeUpdateFileName(QStringLiteral("a\\b\\ x.deb")), " x.deb");
    EXPECT_EQ(safeUpdateFileName(QStringLiteral(".hidden")), ".hidden");
    for (const char* bad : {"a:b.pkg", "..", ".", "", "dir/", "a\nb.pkg", "a\x7f.pkg", "a\tb"}) {
        try {
            safeUpdateFileName(QString::fromLatin1(bad));
            ADD_FAILURE() << "accepted " << bad;
        } catch (const AppUpdateException& e) {
            EXPECT_EQ(e.code(), "INVALID_FILENAME");
            EXPECT_EQ(e.message(), "Invalid file name from the portal");
            EXPECT_STREQ(e.what(), "AppUpdateException: Invalid file name from the portal (code: INVALID_FILENAME)");
        }
    }
    const QStringList candidates = savedNameCandidates(QStringLiteral("/d"), QStringLiteral("x.tar.gz"));
    ASSERT_EQ(candidates.size(), 1000);
    EXPECT_EQ(candidates[0], "/d/x.tar.gz");
    EXPECT_EQ(candidates[1], "/d/x.tar (1).gz");
    EXPECT_EQ(candidates[999], "/d/x.tar (999).gz");
    EXPECT_EQ(savedNameCandidates("/d", ".bashrc")[2], "/d/.bashrc (2)");
}

TEST_F(AppUpdateServiceTest, FreeNamesAndReuse)
{
    auto service = makeService();
    // A folder named x.deb and an unrelated x (1).deb: the next free name.
    ASSERT_TRUE(QDir(folder).mkdir("x.deb"));
    writeFile(QDir(folder).filePath("x (1).deb"), "unrelated");
    EXPECT_EQ(runTask(service->downloadInstaller(info(digest), folder, {})), QDir(folder).filePath("x (2).deb"));
    EXPECT_EQ(readAll(QDir(folder).filePath("x (1).deb")), "unrelated");
    EXPECT_EQ(server.requestsTo("/files/x.deb").size(), 1u);

    // A verified copy further down is given back without a request and without progress.
    QTemporaryDir reuseDir;
    writeFile(QDir(reuseDir.path()).filePath("x (3).deb"), installer);
    writeFile(QDir(reuseDir.path()).filePath("x (1).deb"), "another file");
    int progressCalls = 0;
    EXPECT_EQ(runTask(service->downloadInstaller(
                  info(digest), reuseDir.path(), [&](double, qint64, qint64) { ++progressCalls; })),
        QDir(reuseDir.path()).filePath("x (3).deb"));
    EXPECT_EQ(progressCalls, 0);
    EXPECT_EQ(server.requestsTo("/files/x.deb").size(), 1u);
    EXPECT_TRUE(logged("info", "Update already saved: " + QDir(reuseDir.path()).filePath("x (3).deb")));

    // Without a checksum an earlier copy is never reused.
    EXPECT_EQ(
        runTask(service->downloadInstaller(info(), reuseDir.path(), {})), QDir(reuseDir.path()).filePath("x.deb"));
    EXPECT_EQ(server.requestsTo("/files/x.deb").size(), 2u);

    // Every candidate taken: nothing is overwritten.
    QTemporaryDir fullDir;
    for (const QString& candidate : savedNameCandidates(fullDir.path(), "x.deb"))
        writeFile(candidate, "taken");
    Outcome full = outcomeOf(service->downloadInstaller(info(), fullDir.path(), {}));
    EXPECT_EQ(full.code, "FOLDER_NOT_WRITABLE");
    EXPECT_EQ(full.message, "No free name for x.deb in " + fullDir.path());
    EXPECT_EQ(QDir(fullDir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1000);
    EXPECT_EQ(readAll(QDir(fullDir.path()).filePath("x.deb")), "taken");
}

TEST_F(AppUpdateServiceTest, CancelStopsAtOnce)
{
    server.route("/stall", TestRoute{.filePath = installerFile, .stallAfter = 4096});
    // The long inactivity limit: only the cancel can end these downloads quickly.
    auto service = makeService();

    struct Case {
        const char* what;
        bool fromProgress; // cancel inside the progress callback, else from a timer while the server is silent
    };
    for (const Case c : {Case{"from the progress callback", true}, Case{"while the server is silent", false}}) {
        SCOPED_TRACE(c.what);
        QTemporaryDir caseDir;
        QElapsedTimer sinceCancel; // the time from the cancel to the end of the call
        const auto cancel = [&] {
            sinceCancel.start();
            service->cancelDownload();
        };
        bool first = true;
        Outcome outcome = outcomeOf(
            service->downloadInstaller(info(digest, server.url("/stall")), caseDir.path(), [&](double, qint64, qint64) {
                if (c.fromProgress)
                    cancel();
                else if (std::exchange(first, false))
                    QTimer::singleShot(50, cancel); // the server has sent its bytes and is silent now
            }));
        ASSERT_TRUE(sinceCancel.isValid());
        EXPECT_LT(sinceCancel.elapsed(), kFastMs);
        EXPECT_EQ(outcome.code, "DOWNLOAD_CANCELLED");
        EXPECT_EQ(outcome.message, "Download cancelled");
        EXPECT_TRUE(QDir(caseDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }
    // A cancel before a download does not carry over to the next one.
    service->cancelDownload();
    EXPECT_EQ(runTask(service->downloadInstaller(info(digest), folder, {})), QDir(folder).filePath("x.deb"));
}

TEST_F(AppUpdateServiceTest, DisposeEndsARunningDownload)
{
    server.route("/stall", TestRoute{.filePath = installerFile, .stallAfter = 4096});
    auto service = makeService();
    QTimer::singleShot(100, [&] { service.reset(); });
    QElapsedTimer clock;
    clock.start();
    QCoro::Task<QString> download = service->downloadInstaller(info(digest, server.url("/stall")), folder, {});
    Outcome outcome = outcomeOf(std::move(download));
    EXPECT_LT(clock.elapsed(), kFastMs);
    EXPECT_EQ(outcome.code, "NETWORK_ERROR");
    EXPECT_TRUE(folderEntries().isEmpty());
}

TEST_F(AppUpdateServiceTest, ChecksumsFoldersAndVersion)
{
    auto service = makeService();
    EXPECT_TRUE(runTask(service->verifyChecksum(installerFile, digest)));
    EXPECT_TRUE(runTask(service->verifyChecksum(installerFile, "sha256:" + digest)));
    EXPECT_TRUE(runTask(service->verifyChecksum(installerFile, "SHA256:" + digest.toUpper())));
    EXPECT_FALSE(runTask(service->verifyChecksum(installerFile, digest.left(63))));
    EXPECT_FALSE(runTask(service->verifyChecksum(folder + "/missing", digest)));
    EXPECT_FALSE(runTask(service->verifyChecksum(folder, digest))); // a folder

    EXPECT_TRUE(runTask(service->folderExists(folder)));
    EXPECT_FALSE(runTask(service->folderExists(installerFile)));
    EXPECT_EQ(runTask(service->getCurrentVersion()), std::pair(QStringLiteral("1.4.0"), 7));

    const QString home = qEnvironmentVariable("HOME");
    AppUpdateServiceOptions failing;
    failing.downloadsDirectory = []() -> std::optional<QString> { throw std::runtime_error("no portal"); };
    failing.versionSource = [] { return std::pair(QStringLiteral("1.0.0"), QStringLiteral("12a")); };
    auto quirky = makeService({}, std::move(failing));
    EXPECT_EQ(runTask(quirky->defaultDownloadFolder()), home + "/Downloads");
    EXPECT_TRUE(logged("warning", "The Downloads folder was not reported: no portal"));
    EXPECT_EQ(runTask(quirky->getCurrentVersion()).second, 0);
    AppUpdateServiceOptions reported;
    reported.downloadsDirectory = [this] { return std::optional(folder); };
    EXPECT_EQ(runTask(makeService({}, std::move(reported))->defaultDownloadFolder()), folder);
    AppUpdateServiceOptions empty;
    empty.downloadsDirectory = [] { return std::optional(QString()); };
    EXPECT_EQ(runTask(makeService({}, std::move(empty))->defaultDownloadFolder()), home + "/Downloads");
}

TEST_F(AppUpdateServiceTest, BackendForwardsTheFraction)
{
    AppUpdateServiceBackend backend(makeService());
    std::vector<double> fractions;
    const QString saved = runTask(backend.download(info(digest), folder, [&](double f) { fractions.push_back(f); }));
    EXPECT_EQ(readAll(saved), installer);
    ASSERT_FALSE(fractions.empty());
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    EXPECT_EQ(runTask(backend.currentVersion()).first, "1.4.0");
    EXPECT_EQ(backend.installContext().kind(), InstallKind::linuxUnpackaged);
}

} // namespace
} // namespace tavelo::kit
