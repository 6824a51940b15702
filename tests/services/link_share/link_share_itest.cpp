// The link share against curl and headless Chromium over loopback.
#include "fake_clock.h"
#include "http_test_support.h"
#include "qt_printers.h"
#include "run_task.h"
#include "services/link_share/link_share_server.h"

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

using namespace tavelo;
using namespace tavelo::lan;
using tavelo::test::curl;
using tavelo::test::CurlRun;
using tavelo::test::FakeClock;
using tavelo::test::pumpUntil;
using tavelo::test::runTask;

namespace {

QByteArray sha256(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// The status and headers curl saw, and the body.
struct Answer {
    int status = 0;
    QByteArray headers;
    QByteArray body;
    int exitCode = -1;

    QByteArray header(const QByteArray& name) const
    {
        for (const QByteArray& line : headers.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

class LinkShareTest : public ::testing::Test {
protected:
    // The program leaves the limit of open files as the session sets it: on Debian, 1024 (the hard limit is higher).
    tavelo::test::DescriptorLimit descriptors{1024};
    FakeClock clock;
    QTemporaryDir dir;
    QByteArray content;
    std::unique_ptr<LinkShareServer> server;
    QString base; // "https://127.0.0.1:<port>/<token>"
    QList<LinkShareRequest> asked;

    void SetUp() override
    {
        ASSERT_TRUE(descriptors.ok);
        if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
            GTEST_SKIP() << "curl is not installed (scripts/install-deps.sh installs it)";
        content = QByteArray(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char((i * 31 + i / 4099) & 0xff);
        write("Ünï code.bin", content);
        write("<b>&\"x'.txt", "tags");
        const auto cert = tavelo::test::TestCertificate::make();
        ASSERT_FALSE(cert.certificate.isNull());
        server = std::make_unique<LinkShareServer>(QHostAddress(QHostAddress::LocalHost), cert.serverConfiguration(),
            QList<SendPath>{
                {dir.filePath("Ünï code.bin"), "Photos/Ünï code.bin"}, {dir.filePath("<b>&\"x'.txt"), "<b>&\"x'.txt"}},
            clock);
        const QString url = runTask(server->start());
        base = url.chopped(1);
    }

    void write(const QString& name, const QByteArray& data)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    // A second share of one file whose name holds an apostrophe, confirmed as the fixture's share is.
    std::unique_ptr<LinkShareServer> startApostropheShare()
    {
        write("Bob's notes.pdf", content);
        auto share = std::make_unique<LinkShareServer>(QHostAddress(QHostAddress::LocalHost),
            tavelo::test::TestCertificate::make().serverConfiguration(),
            QList<SendPath>{{dir.filePath("Bob's notes.pdf"), "Bob's notes.pdf"}}, clock);
        share->confirm = server->confirm;
        return share;
    }

    // The share dialog's confirmation: answers `yes` at once, or never (none) so that the server's time-out or its
    // stop decides.
    void confirmWith(std::optional<bool> yes)
    {
        server->confirm = [this, yes](LinkShareRequest r) {
            asked << r;
            return yes ? answerNow(*yes) : answerNever(server.get());
        };
    }
    static QCoro::Task<bool> answerNow(bool yes) { co_return yes; }
    static QCoro::Task<bool> answerNever(LinkShareServer* server)
    {
        co_await qCoro(server, &LinkShareServer::done);
        co_return true;
    }

    Answer get(const QString& pathAndQuery, QStringList extra = {})
    {
        QTemporaryDir out;
        const CurlRun run = curl(QStringList{"-k", "-D", out.filePath("h"), "-o", out.filePath("b")} + extra
            + QStringList{base + pathAndQuery});
        Answer a;
        a.exitCode = run.exitCode;
        QFile h(out.filePath("h")), b(out.filePath("b"));
        if (h.open(QIODevice::ReadOnly))
            a.headers = h.readAll();
        if (b.open(QIODevice::ReadOnly))
            a.body = b.readAll();
        a.status = a.headers.mid(9, 3).toInt();
        return a;
    }
};

// On an IPv6 address the link brackets it. Where the machine has an IPv6 loopback the start must succeed: any
// failure of it is a failure of the test.
TEST_F(LinkShareTest, UrlBracketsAnIpv6Address)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress(QHostAddress::LocalHostIPv6)))
        GTEST_SKIP() << "this machine has no IPv6 loopback: " << probe.errorString().toStdString();
    probe.close();
    LinkShareServer v6(QHostAddress(QHostAddress::LocalHostIPv6),
        tavelo::test::TestCertificate::make().serverConfiguration(), server->files());
    const QString url = runTask(v6.start());
    EXPECT_TRUE(QRegularExpression("^https://\\[::1\\]:\\d+/[A-Za-z0-9_-]{22}/$").match(url).hasMatch())
        << url.toStdString();
}

TEST_F(LinkShareTest, UrlIsTheAddressThePortAndTheToken)
{
    const QRegularExpression shape("^https://127\\.0\\.0\\.1:(\\d+)/([A-Za-z0-9_-]{22})/$");
    const auto match = shape.match(*server->url());
    ASSERT_TRUE(match.hasMatch()) << server->url()->toStdString();
    EXPECT_NE(match.captured(1).toInt(), 0);
    EXPECT_EQ(match.captured(2), server->tokenForTesting());

    for (int i = 0; i < 20; ++i) {
        const QString pin = LinkShareServer::newPin();
        EXPECT_TRUE(QRegularExpression("^[1-9][0-9]{5}$").match(pin).hasMatch()) << pin.toStdString();
    }
}

TEST_F(LinkShareTest, RoutesAndStatuses)
{
    confirmWith(true);
    QString token = server->tokenForTesting();
    QString offByOne = token;
    offByOne[21] = offByOne[21] == u'A' ? u'B' : u'A';
    const QString origin = base.left(base.lastIndexOf(u'/'));
    const struct {
        QString url;
        QStringList extra;
        int status;
    } cases[] = {
        {base + "/", {}, 200},
        {base + "//", {}, 200},
        {base + "/f/0", {}, 200},
        {base + "/f/1", {}, 200},
        {base + "/f/2", {}, 404},
        {base + "/f/x", {}, 404},
        {base + "/f/-1", {}, 404},
        {base + "/f/1/more", {}, 404},
        {base + "/g/1", {}, 404},
        {base + "/f", {}, 404},
        {origin + "/" + offByOne + "/", {}, 404},
        {origin + "/" + token.left(21) + "/", {}, 404},
        {origin + "/", {}, 404},
        {base + "/", {"-I"}, 404},
        {base + "/", {"-X", "POST", "-d", "x"}, 404},
    };
    for (const auto& c : cases) {
        const CurlRun run
            = curl(QStringList{"-k", "-o", "/dev/null", "-w", "%{http_code}"} + c.extra + QStringList{c.url});
        EXPECT_EQ(run.out.toInt(), c.status) << c.url.toStdString() << " " << c.extra.join(' ').toStdString();
    }

    // Without the closing slash the browser is sent to the token's folder, query kept.
    const Answer redirect = get("?pin=1");
    EXPECT_EQ(redirect.status, 301);
    EXPECT_EQ(redirect.header("location"), "/" + token.toLatin1() + "/?pin=1");
    const Answer followed = get("", {"-L"});
    EXPECT_TRUE(followed.body.contains("<a href=\"f/0\">")) << followed.body.toStdString();
}

TEST_F(LinkShareTest, ListPageEscapesNamesAndShowsSizes)
{
    const Answer list = get("/");
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.header("content-type"), "text/html; charset=utf-8");
    EXPECT_TRUE(list.body.startsWith("<!doctype html><html><head><meta charset=\"utf-8\">"));
    EXPECT_TRUE(list.body.endsWith("</body></html>"));
    EXPECT_TRUE(list.body.contains("<h2>Tavelo Transfer</h2><p>Each download is confirmed on the computer sharing "
                                   "it.</p><a href=\"f/0\">Photos/Ünï code.bin <small>3.0 MB</small></a>"
                                   "<a href=\"f/1\">&lt;b&gt;&amp;&quot;x&#39;.txt <small>4 B</small></a>"))
        << list.body.toStdString();

    QFile::remove(dir.filePath("<b>&\"x'.txt"));
    EXPECT_TRUE(get("/").body.contains("x&#39;.txt <small>0 B</small>"));
    EXPECT_EQ(get("/f/1").status, 404);

    const struct {
        qint64 bytes;
        const char* text;
    } sizes[] = {{0, "0 B"}, {1023, "1023 B"}, {1536, "1.5 KB"}, {5 * 1024 * 1024, "5.0 MB"}, {4LL << 40, "4096.0 GB"}};
    for (const auto& s : sizes)
        EXPECT_EQ(LinkShareServer::sizeText(s.bytes), s.text);
}

TEST_F(LinkShareTest, DownloadsWaitForTheConfirmation)
{
    Answer refused = get("/f/0"); // no confirmation function: nobody can allow it
    EXPECT_EQ(refused.status, 403);

    confirmWith(false);
    EXPECT_EQ(get("/f/0").status, 403);

    confirmWith(std::nullopt);
    server->setConfirmTimeout(std::chrono::milliseconds(50));
    EXPECT_EQ(get("/f/0").status, 403);

    confirmWith(true);
    const Answer allowed = get("/f/0");
    EXPECT_EQ(allowed.status, 200);
    EXPECT_EQ(allowed.header("content-type"), "application/octet-stream");
    EXPECT_EQ(allowed.header("content-length").toLongLong(), content.size());
    EXPECT_EQ(allowed.header("content-disposition"),
        "attachment; filename=\"_n_ code.bin\"; filename*=UTF-8''%C3%9Cn%C3%AF%20code.bin");
    EXPECT_EQ(sha256(allowed.body), sha256(content));

    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked.last().clientAddress, "127.0.0.1");
    EXPECT_EQ(asked.last().fileName, "Photos/Ünï code.bin");
    EXPECT_EQ(asked.last().size, content.size());
}

// The plain name for clients that read only filename=, and the extended one in which nothing but the characters an
// extended value allows stands as it is (an apostrophe there ends the charset or the language for a browser).
TEST(LinkShareNames, ContentDispositionCarriesAPlainAndAnExtendedName)
{
    const struct {
        QString name;
        QByteArray expected;
    } cases[] = {
        {"Bob's notes.pdf", "attachment; filename=\"Bob's notes.pdf\"; filename*=UTF-8''Bob%27s%20notes.pdf"},
        {"a/b (1)!~*'.txt", "attachment; filename=\"b (1)!~*'.txt\"; filename*=UTF-8''b%20%281%29!~%2A%27.txt"},
        {"say \"hi\" \\ back;.txt",
            "attachment; filename=\"say \\\"hi\\\" \\\\ back;.txt\"; "
            "filename*=UTF-8''say%20%22hi%22%20%5C%20back%3B.txt"},
        {"x#$&+^`|~-_.y", "attachment; filename=\"x#$&+^`|~-_.y\"; filename*=UTF-8''x#$&+^`|~-_.y"},
        {"Ünï 😀%.bin", "attachment; filename=\"_n_ _%.bin\"; filename*=UTF-8''%C3%9Cn%C3%AF%20%F0%9F%98%80%25.bin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinkShareServer::contentDisposition(c.name), c.expected) << c.name.toStdString();
}

TEST_F(LinkShareTest, AFileThatChangesAfterItWasConfirmedIsCut)
{
    // The user confirms the size shown; meanwhile the file grows. The client must not get a body that looks whole.
    server->confirm = [this](LinkShareRequest) -> QCoro::Task<bool> {
        QFile f(dir.filePath("Ünï code.bin"));
        f.open(QIODevice::Append);
        f.write("more");
        co_return true;
    };
    const Answer cut = get("/f/0");
    EXPECT_NE(cut.exitCode, 0);
    EXPECT_LT(cut.body.size(), content.size());
}

TEST_F(LinkShareTest, PinPageWrongPinsAndTheLockOut)
{
    confirmWith(true);
    server->pin = QStringLiteral("482915");
    const QByteArray prompt = "<h2>Tavelo Transfer</h2><p>Type the PIN shown on the computer sharing these files.</p>";
    const QByteArray form = "<form method=\"get\" onsubmit=\"this.pin.value=this.pin.value.replace("
                            "/[\\s\\u2010-\\u2015\\u2212-]/g,'')\"><input name=\"pin\" inputmode=\"numeric\" "
                            "autocomplete=\"one-time-code\" maxlength=\"16\" autofocus> <button>OK</button></form>";

    const Answer noPin = get("/");
    EXPECT_EQ(noPin.status, 200);
    EXPECT_TRUE(noPin.body.contains(prompt + form)) << noPin.body.toStdString();
    EXPECT_EQ(get("/f/0").body.contains(prompt), true);

    for (int i = 1; i <= 4; ++i) {
        const Answer wrong = get("/?pin=48291" + QString::number(i % 10));
        EXPECT_EQ(wrong.status, 200) << i;
        EXPECT_TRUE(wrong.body.contains(prompt + "<p><b>Wrong PIN.</b></p>" + form)) << i;
    }
    const Answer right = get("/?pin=482915");
    EXPECT_TRUE(right.body.contains("<a href=\"f/0?pin=482915\">")) << right.body.toStdString();
    EXPECT_EQ(sha256(get("/f/0?pin=482915").body), sha256(content));

    // The fifth wrong PIN: the browser shows why, and when the device may try again.
    const Answer locked = get("/?pin=000000");
    EXPECT_EQ(locked.status, 429);
    EXPECT_EQ(locked.header("content-type"), "text/html; charset=utf-8");
    EXPECT_TRUE(locked.body.contains("<h2>Tavelo Transfer</h2><p>Too many wrong PINs were typed from this device, so "
                                     "the link accepts no PIN from it for now.</p><p>Try again in 5 minutes.</p>"))
        << locked.body.toStdString();
    EXPECT_EQ(get("/?pin=482915").status, 429);
    clock.advanceMs(240'000);
    const Answer stillLocked = get("/");
    EXPECT_EQ(stillLocked.status, 429);
    EXPECT_TRUE(stillLocked.body.contains("<p>Try again in 1 minute.</p>")) << stillLocked.body.toStdString();
    clock.advanceMs(60'001);
    EXPECT_EQ(get("/?pin=482915").status, 200);

    server->pin = LinkShareServer::newPin(); // a new PIN: links of the earlier page fail
    EXPECT_TRUE(get("/f/0?pin=482915").body.contains("<p><b>Wrong PIN.</b></p>"));
}

TEST_F(LinkShareTest, PinTypedAsShownWithItsSeparators)
{
    confirmWith(true);
    server->pin = QStringLiteral("257113");
    // The page takes the separators out before it sends the PIN; the server takes them out too.
    EXPECT_TRUE(get("/").body.contains(
        "onsubmit=\"this.pin.value=this.pin.value.replace(/[\\s\\u2010-\\u2015\\u2212-]/g,'')\""));
    for (int i = 1; i < LinkShareServer::kMaxWrongPins; ++i)
        EXPECT_TRUE(get("/?pin=000000").body.contains("<p><b>Wrong PIN.</b></p>")) << i;
    // As the dialog shows it, as a form sends it, with dashes, with a no-break space: none of them is wrong.
    for (const char* typed : {"257%20113", "257+113", "257-113", "%20257%20113%20", "257%C2%A0113", "2-5-7%201-1-3"}) {
        const Answer answer = get(QStringLiteral("/?pin=") + QLatin1String(typed));
        EXPECT_EQ(answer.status, 200) << typed;
        EXPECT_TRUE(answer.body.contains("<a href=\"f/0?pin=257113\">")) << typed << answer.body.toStdString();
    }
    EXPECT_EQ(sha256(get("/f/0?pin=257+113").body), sha256(content));
    // An empty field and separators alone are no PIN: the prompt again, without a count.
    for (const char* typed : {"", "%20", "-"}) {
        const Answer answer = get(QStringLiteral("/?pin=") + QLatin1String(typed));
        EXPECT_EQ(answer.status, 200) << typed;
        EXPECT_TRUE(answer.body.contains("Type the PIN")) << typed;
        EXPECT_FALSE(answer.body.contains("Wrong PIN")) << typed;
    }
    // Only now the fifth wrong PIN locks the address out.
    EXPECT_EQ(get("/?pin=257%20114").status, 429);
}

TEST_F(LinkShareTest, WrongPinsFromManyAddressesSpendTheShareBudget)
{
    confirmWith(true);
    server->pin = QStringLiteral("482915");
    int spentSignals = 0;
    QObject::connect(server.get(), &LinkShareServer::pinBudgetSpentChanged, [&] { ++spentSignals; });
    // Four wrong PINs from each address stay under the lock-out of one address; the share counts them all.
    int wrong = 0;
    for (int host = 2; wrong < LinkShareServer::kMaxWrongPinsInAll; ++host) {
        const QString from = QStringLiteral("127.0.0.%1").arg(host);
        for (int i = 0; i < LinkShareServer::kMaxWrongPins - 1 && wrong < LinkShareServer::kMaxWrongPinsInAll; ++i) {
            ++wrong;
            const Answer answer
                = get("/?pin=1" + QString::number(wrong).rightJustified(5, u'0'), {"--interface", from});
            const bool last = wrong == LinkShareServer::kMaxWrongPinsInAll;
            EXPECT_EQ(answer.status, last ? 429 : 200) << wrong;
            EXPECT_EQ(server->pinBudgetSpent(), last) << wrong;
        }
    }
    EXPECT_EQ(spentSignals, 1);
    // From then on no PIN is taken, the right one included, from any address and whatever time passes.
    clock.advanceMs(LinkShareServer::kWrongPinWindowMs + 1);
    const Answer spent = get("/?pin=482915");
    EXPECT_EQ(spent.status, 429);
    // The browser shows the share's own page: what happened and what can be done.
    EXPECT_EQ(spent.header("content-type"), "text/html; charset=utf-8");
    EXPECT_TRUE(spent.body.contains("no longer accepts any") && spent.body.contains("Ask the sender to share again."))
        << spent.body.toStdString();
    EXPECT_EQ(get("/f/0?pin=482915", {"--interface", "127.0.0.20"}).status, 429);
    server->pin = LinkShareServer::newPin();
    EXPECT_EQ(get("/?pin=" + *server->pin).status, 429);
    EXPECT_EQ(spentSignals, 1);
}

TEST_F(LinkShareTest, EveryAnswerForbidsCachingSniffingAndReferrers)
{
    // Every status the share answers: the list and a file, the way to "<token>/", a missing file, a refused
    // download, the PIN page and the lock-out.
    const auto expectHeaders = [&](const QString& path, int status, const char* what) {
        const Answer answer = get(path);
        EXPECT_EQ(answer.status, status) << what;
        EXPECT_EQ(answer.header("cache-control"), "no-store") << what;
        EXPECT_EQ(answer.header("referrer-policy"), "no-referrer") << what;
        EXPECT_EQ(answer.header("x-content-type-options"), "nosniff") << what;
    };
    confirmWith(true);
    expectHeaders("/", 200, "the list");
    expectHeaders("/f/1", 200, "a file");
    expectHeaders("", 301, "the token without its slash");
    expectHeaders("/f/9", 404, "a missing file");
    confirmWith(false);
    expectHeaders("/f/1", 403, "a refused download");
    server->pin = QStringLiteral("482915");
    expectHeaders("/", 200, "the PIN page");
    for (int i = 1; i < LinkShareServer::kMaxWrongPins; ++i)
        get("/?pin=000000");
    expectHeaders("/?pin=000000", 429, "the lock-out");

    // A right-to-left override cannot make a name read reversed on the list page.
    write("bidi", "x");
    LinkShareServer bidi(QHostAddress(QHostAddress::LocalHost),
        tavelo::test::TestCertificate::make().serverConfiguration(),
        {{dir.filePath("bidi"), QString::fromUtf8("invoice\u202Efdp.exe")}}, clock);
    const QString url = runTask(bidi.start());
    const CurlRun list = curl({"-k", url});
    EXPECT_TRUE(list.out.contains("invoice[U+202E]fdp.exe <small>")) << list.out.toStdString();
    EXPECT_FALSE(list.out.contains("\u202E")) << list.out.toStdString();
}

TEST_F(LinkShareTest, Tls12TakesOnlyEcdheWithAeadCiphers)
{
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        GTEST_SKIP() << "openssl is not installed";
    // The device identity's key is RSA: serve with one.
    const auto rsa = tavelo::test::TestCertificate::make(tavelo::test::TestCertificate::Key::Rsa);
    ASSERT_FALSE(rsa.key.isNull());
    LinkShareServer share(QHostAddress(QHostAddress::LocalHost), rsa.serverConfiguration(), server->files(), clock);
    const quint16 port = QUrl(runTask(share.start())).port();
    const struct {
        QStringList args;
        bool accepted;
    } cases[] = {
        {{"-tls1_3"}, true},
        {{"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"}, true},
        {{"-tls1_2", "-cipher", "ECDHE-RSA-AES256-GCM-SHA384"}, true},
        {{"-tls1_2", "-cipher", "ECDHE-RSA-CHACHA20-POLY1305"}, true},
        {{"-tls1_2", "-cipher", "ECDHE-RSA-AES128-SHA"}, false},
        {{"-tls1_2", "-cipher", "ECDHE-RSA-AES256-SHA384"}, false},
        {{"-tls1_2", "-cipher", "AES128-GCM-SHA256"}, false},
        {{"-tls1_2", "-cipher", "AES128-SHA"}, false},
        {{"-tls1_2", "-cipher", "DHE-RSA-AES128-GCM-SHA256"}, false},
    };
    for (const auto& c : cases) {
        QProcess client;
        client.start("openssl", QStringList{"s_client", "-connect", QStringLiteral("127.0.0.1:%1").arg(port)} + c.args);
        client.closeWriteChannel();
        ASSERT_TRUE(pumpUntil([&] { return client.state() == QProcess::NotRunning; }, 30'000));
        const QByteArray out = client.readAllStandardOutput();
        const bool handshook = client.exitCode() == 0 && !out.contains("Cipher is (NONE)");
        EXPECT_EQ(handshook, c.accepted) << c.args.join(' ').toStdString() << "\n" << out.toStdString();
    }
}

// Floods of connections, each reopened as it ends: a client with the link and the PIN downloads whole files all along,
// and the share takes new connections once the flood stops.
TEST_F(LinkShareTest, ServesThroughConnectionFloods)
{
    confirmWith(true);
    server->pin = QStringLiteral("482915");
    const QString port = QString::number(QUrl(base).port());
    // A download of the 3 MiB file takes well under a second through a flood; a loaded two-core machine gets headroom.
    const QString bound = QStringLiteral("4");
    const struct {
        const char* mode;
        const char* seconds; // close after; or between the bytes of a head or a body; or the wait for an answer
        const char* connections;
        const char* addresses;
        int downloads;
        bool bounded = true; // each download within `bound`
    } floods[] = {
        // that never complete a request
        {"close", "1", "80", "10", 1},
        {"hold", "20", "80", "10", 1},
        // more than the queue of accepted connections held, from one address
        {"hold", "20", "1500", "1", 5, false},
        {"slowloris", "1", "80", "10", 1},
        // closed or reset at once, as fast as they go: from one address and from fifty
        {"reset", "0", "8", "1", 5},
        {"reset", "0", "50", "50", 5},
        // refused requests whose bodies trickle
        {"slowbody", "5", "64", "4", 5},
        // refused requests, sent again and again
        {"request", "0.05", "64", "10", 5},
    };
    for (const auto& f : floods) {
        const std::string trace = std::string(f.mode) + " from " + f.addresses;
        QProcess flood;
        flood.start("python3",
            {TAVELO_TESTS_DIR "/services/link_share/link_share_flood.py", port, f.mode, f.connections, "127.0.0.2",
                f.addresses, f.seconds});
        ASSERT_TRUE(pumpUntil([&] { return flood.canReadLine() || flood.state() == QProcess::NotRunning; }, 60'000))
            << trace;
        ASSERT_EQ(flood.readLine().trimmed(), "ready") << trace << flood.readAllStandardError().toStdString();

        int whole = 0;
        for (int i = 0; i < f.downloads; ++i) {
            const Answer during = get("/f/0?pin=482915", f.bounded ? QStringList{"--max-time", bound} : QStringList{});
            if (during.exitCode == 0 && during.status == 200 && sha256(during.body) == sha256(content))
                ++whole;
            // Never a 200 shorter than its length.
            if (during.status == 200 && during.body.size() != during.header("content-length").toLongLong())
                ADD_FAILURE() << trace << ": a short 200, exit " << during.exitCode;
        }
        EXPECT_EQ(whole, f.downloads) << trace;

        flood.closeWriteChannel();
        ASSERT_TRUE(pumpUntil([&] { return flood.state() == QProcess::NotRunning; }, 30'000)) << trace;
        EXPECT_EQ(flood.exitCode(), 0) << trace << flood.readAllStandardError().toStdString();
        EXPECT_EQ(get("/?pin=482915", f.bounded ? QStringList{"--max-time", bound} : QStringList{}).status, 200)
            << trace;
    }
}

TEST_F(LinkShareTest, StopsAfterItsLifetimeCuttingOpenDownloads)
{
    bool done = false;
    QObject::connect(server.get(), &LinkShareServer::done, [&] { done = true; });
    confirmWith(std::nullopt); // a download that waits for an answer while the server stops
    QProcess waiting;
    waiting.start("curl", {"-k", "-s", "-o", "/dev/null", "-w", "%{http_code}", base + "/f/0"});
    ASSERT_TRUE(pumpUntil([&] { return !asked.isEmpty(); }));

    server->setLifetime(std::chrono::milliseconds(1));
    // The lifetime timer was armed by start(); a shorter one takes effect on a fresh server.
    runTask(server->stop());
    ASSERT_TRUE(pumpUntil([&] { return waiting.state() == QProcess::NotRunning; }));
    EXPECT_NE(waiting.readAllStandardOutput(), "200");
    EXPECT_TRUE(done);
    EXPECT_EQ(server->url(), std::nullopt);
    EXPECT_NE(curl({"-k", "-o", "/dev/null", base + "/"}).exitCode, 0);
    runTask(server->stop()); // again: nothing happens

    LinkShareServer timed(QHostAddress(QHostAddress::LocalHost),
        tavelo::test::TestCertificate::make().serverConfiguration(), server->files(), clock);
    timed.setLifetime(std::chrono::milliseconds(20));
    bool timedDone = false;
    QObject::connect(&timed, &LinkShareServer::done, [&] { timedDone = true; });
    runTask(timed.start());
    ASSERT_TRUE(pumpUntil([&] { return timedDone; }));
    EXPECT_EQ(timed.url(), std::nullopt);
}

// Headless Chromium through the PIN page and the list page to a saved download, under the name the share gives it:
// on a quiet share, for a name with an apostrophe, and among 64 silent connections from 32 addresses (two each, as
// many as the browser opens).
TEST_F(LinkShareTest, HeadlessChromiumEntersThePinAndDownloads)
{
    if (QStandardPaths::findExecutable("chromium").isEmpty())
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh installs it)";
    confirmWith(true);
    const auto bobs = startApostropheShare();
    const QString bobsBase = runTask(bobs->start());
    const struct {
        LinkShareServer* share;
        QString url;
        const char* savedAs;
        const char* flood; // addresses of a silent flood of two connections each, or none
    } cases[] = {
        {server.get(), base + "/", "Ünï code.bin", nullptr},
        {bobs.get(), bobsBase, "Bob's notes.pdf", nullptr},
        {server.get(), base + "/", "Ünï code.bin", "32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.savedAs + std::string(c.flood ? " under a flood" : ""));
        c.share->pin = QStringLiteral("735102");
        QProcess flood;
        if (c.flood) {
            const QString floodCount = QString::number(2 * QByteArray(c.flood).toInt());
            flood.start("python3",
                {TAVELO_TESTS_DIR "/services/link_share/link_share_flood.py", QString::number(QUrl(c.url).port()),
                    "hold", floodCount, "127.0.0.2", c.flood});
            ASSERT_TRUE(
                pumpUntil([&] { return flood.canReadLine() || flood.state() == QProcess::NotRunning; }, 60'000));
            ASSERT_EQ(flood.readLine().trimmed(), "ready") << flood.readAllStandardError().toStdString();
        }
        const qsizetype askedBefore = asked.size();
        QTemporaryDir downloads;
        QProcess browser;
        browser.setProcessChannelMode(QProcess::MergedChannels);
        browser.start("python3",
            {TAVELO_TESTS_DIR "/services/link_share/link_share_browser.py", c.url, "735102", downloads.path()});
        ASSERT_TRUE(pumpUntil([&] { return browser.state() == QProcess::NotRunning; }, 120'000));
        const QByteArray output = browser.readAll();
        if (c.flood) {
            flood.closeWriteChannel();
            EXPECT_TRUE(pumpUntil([&] { return flood.state() == QProcess::NotRunning; }, 30'000));
        }
        // (77: Chromium could not start, a broken machine rather than a reason to skip)
        ASSERT_EQ(browser.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("/f/0?pin=735102")) << output.toStdString();
        EXPECT_EQ(asked.size(), askedBefore + 1);
        QFile saved(downloads.filePath(QString::fromUtf8(c.savedAs)));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << output.toStdString();
        EXPECT_EQ(sha256(saved.readAll()), sha256(content));
    }
}

// curl -OJ reads only the plain filename= and saves under it.
TEST_F(LinkShareTest, CurlSavesUnderThePlainName)
{
    confirmWith(true);
    const auto bobs = startApostropheShare();
    const QString url = runTask(bobs->start());
    QTemporaryDir out;
    QProcess client;
    client.setWorkingDirectory(out.path());
    client.start("curl", {"-k", "-s", "-S", "-O", "-J", url + "f/0"});
    ASSERT_TRUE(pumpUntil([&] { return client.state() == QProcess::NotRunning; }, 60'000));
    ASSERT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    QFile saved(out.filePath("Bob's notes.pdf"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << QDir(out.path()).entryList().join(' ').toStdString();
    EXPECT_EQ(sha256(saved.readAll()), sha256(content));
}

} // namespace
