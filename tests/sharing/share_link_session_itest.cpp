// The share dialog's session over a real link share on loopback, with curl as the browser: a download waits for
// Allow and arrives whole, Refuse and the end of the session give 403, a ticked PIN is required, and accept all
// releases the downloads that wait.
#include "features/sharing/share_link_session.h"
#include "http_test_support.h"
#include "qt_printers.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace tavelo::sharing {
namespace {

using test::pumpUntil;
using test::runTask;

class ShareLinkSessionTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QByteArray content;
    std::unique_ptr<ShareLinkSession> session;
    QString base; // "https://127.0.0.1:<port>/<token>"
    std::vector<std::unique_ptr<QProcess>> downloads;

    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
            GTEST_SKIP() << "curl is not installed (scripts/install-deps.sh installs it)";
        content = QByteArray(2 * 1024 * 1024 + 5, Qt::Uninitialized);
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char((i * 7 + i / 1021) & 0xff);
        QFile f(dir.filePath("photo.bin"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        auto server = std::make_unique<lan::LinkShareServer>(QHostAddress(QHostAddress::LocalHost),
            test::TestCertificate::make().serverConfiguration(),
            QList<lan::SendPath>{{dir.filePath("photo.bin"), "photo.bin"}});
        base = runTask(server->start()).chopped(1);
        session = std::make_unique<ShareLinkSession>(std::move(server));
    }

    // Starts a download of the first file in the background; its body goes to <dir>/out<n>.
    QProcess* startDownload(const QString& query = {})
    {
        auto p = std::make_unique<QProcess>();
        const QString out = dir.filePath(QStringLiteral("out%1").arg(downloads.size()));
        p->start(QStringLiteral("curl"), {"-k", "-s", "-o", out, "-w", "%{http_code}", base + "/f/0" + query});
        downloads.push_back(std::move(p));
        return downloads.back().get();
    }
    static QByteArray finish(QProcess* p)
    {
        EXPECT_TRUE(pumpUntil([p] { return p->state() == QProcess::NotRunning; }, 60'000));
        return p->readAllStandardOutput();
    }
    QByteArray body(int n) const
    {
        QFile f(dir.filePath(QStringLiteral("out%1").arg(n)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    int firstAskId() const { return session->askList().value(0).toMap().value("id").toInt(); }
};

TEST_F(ShareLinkSessionTest, DownloadWaitsForAllowAndRefuseGives403)
{
    QProcess* allowed = startDownload();
    ASSERT_TRUE(pumpUntil([&] { return session->pendingAsks() == 1; }));
    EXPECT_EQ(session->askList().first().toMap().value("fileName").toString(), "photo.bin");
    EXPECT_EQ(session->askList().first().toMap().value("address").toString(), "127.0.0.1");
    EXPECT_EQ(allowed->state(), QProcess::Running); // still waiting for the answer
    session->allow(firstAskId());
    EXPECT_EQ(finish(allowed), "200");
    EXPECT_EQ(QCryptographicHash::hash(body(0), QCryptographicHash::Sha256),
        QCryptographicHash::hash(content, QCryptographicHash::Sha256));

    QProcess* refused = startDownload();
    ASSERT_TRUE(pumpUntil([&] { return session->pendingAsks() == 1; }));
    session->refuse(firstAskId());
    EXPECT_EQ(finish(refused), "403");
    EXPECT_EQ(session->pendingAsks(), 0);
}

TEST_F(ShareLinkSessionTest, EndingTheSessionRefusesTheWaitingDownload)
{
    QProcess* waiting = startDownload();
    ASSERT_TRUE(pumpUntil([&] { return session->pendingAsks() == 1; }));
    session->close();
    runTask(session->finish());
    const QByteArray status = finish(waiting);
    EXPECT_TRUE(status == "403" || status == "000") << status.toStdString(); // refused, or cut by the stop
    EXPECT_NE(test::curl({"-k", "-o", "/dev/null", base + "/"}).exitCode, 0); // nothing serves any more
}

TEST_F(ShareLinkSessionTest, TickedPinIsRequiredAndAcceptAllReleasesWaitingDownloads)
{
    session->setAskPin(true);
    const QString pin = session->pinText().remove(u' ');
    QProcess* noPin = startDownload();
    finish(noPin); // the PIN page, not the file
    EXPECT_NE(body(0), content);
    EXPECT_TRUE(body(0).contains("PIN")) << body(0).left(200).toStdString();
    EXPECT_EQ(session->pendingAsks(), 0); // never reached the ask

    QProcess* first = startDownload("?pin=" + pin);
    QProcess* second = startDownload("?pin=" + pin);
    ASSERT_TRUE(pumpUntil([&] { return session->pendingAsks() == 2; }));
    session->setAcceptAll(true);
    EXPECT_EQ(finish(first), "200");
    EXPECT_EQ(finish(second), "200");
    EXPECT_EQ(body(1), content);
    EXPECT_EQ(body(2), content);
}

} // namespace
} // namespace tavelo::sharing
