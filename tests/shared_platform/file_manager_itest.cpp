// Opening and showing paths through the desktop's file manager layer: a stand-in file manager on a private
// message bus, and a stand-in opener first on PATH.
#include "open_path.h"

#include "desktop_bus_fixture.h"
#include "qt_printers.h"
#include "run_task.h"

#include <QUrl>

namespace tavelo::shared {
namespace {

// Installs a file manager layer bound to the fixture's private bus for the length of one test, so
// nothing reaches the real desktop session.
class OpenPathTest : public test::DesktopBusFixture {
protected:
    void SetUp() override
    {
        test::DesktopBusFixture::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked before address and scratch are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        installFileManager(std::make_shared<DesktopFileManager>(DesktopFileManagerOptions{.busAddress = address}));
        // The umlaut, the space and the sharp s make the expected URLs depend on correct
        // percent-encoding.
        folder = QDir(scratch.path()).filePath(QStringLiteral("Ünïcode folder"));
        file = QDir(folder).filePath(QStringLiteral("new report ß.pdf"));
        ASSERT_TRUE(QDir().mkpath(folder));
        writeFile(file, "pdf");
    }
    void TearDown() override
    {
        // Removed before the base class tears down, so the layer is gone before the bus it was
        // given.
        installFileManager(nullptr);
        test::DesktopBusFixture::TearDown();
    }
    static QByteArray urlOf(const QString& path) { return QUrl::fromLocalFile(path).toEncoded(); }

    QString folder;
    QString file;
};

TEST_F(OpenPathTest, RevealAsksTheFileManagerOnTheBus)
{
    // The bus has no file manager until this call; tests that leave it out exercise the fallback
    // to an opener.
    startFileManager();
    ASSERT_TRUE(test::runTask(revealInFileManager(file)));
    ASSERT_TRUE(test::pumpUntil([&] { return readAll(mockLog()).contains("ShowItems"); }, kStartMs));
    EXPECT_TRUE(readAll(mockLog()).contains("ShowItems [\"" + urlOf(file) + "\"] \"\"")) << readAll(mockLog()).data();
    EXPECT_FALSE(QFile::exists(openerRecord()));
}

TEST_F(OpenPathTest, WithoutAFileManagerRevealOpensTheParentFolder)
{
    ASSERT_TRUE(test::runTask(revealInFileManager(file)));
    EXPECT_EQ(readAll(openerRecord()), urlOf(folder) + "\n");
}

TEST_F(OpenPathTest, OpenStartsTheOpenerWithOneFileUrl)
{
    ASSERT_TRUE(test::runTask(openInFileManager(file)));
    EXPECT_EQ(readAll(openerRecord()), urlOf(file) + "\n");

    // A name that looks like an option reaches the opener as a file URL, never as "-n".
    QFile::remove(openerRecord());
    // The record is removed just before because openers append to it. No file named -n is created;
    // the call still succeeds and passes on its URL.
    const QString dashed = QDir(folder).filePath(QStringLiteral("-n"));
    ASSERT_TRUE(test::runTask(openInFileManager(dashed)));
    EXPECT_EQ(readAll(openerRecord()), urlOf(dashed) + "\n");
    EXPECT_TRUE(urlOf(dashed).startsWith("file:///") && urlOf(dashed).endsWith("/-n"));
    ASSERT_TRUE(test::runTask(openInFileManager(QStringLiteral("-n"))));
    EXPECT_TRUE(readAll(openerRecord()).endsWith("/-n\n"));
    for (const QByteArray& line : readAll(openerRecord()).trimmed().split('\n'))
        EXPECT_TRUE(line.startsWith("file:///")) << line.data();
}

// gio first; xdg-open only when gio fails; when both fail the caller hears so (nothing was opened).
TEST_F(OpenPathTest, OpenersAreTriedInTurnAndTheirFailureIsReported)
{
    QStringList told; // what the application's notice would name
    setOpenFailureReporter([&](const QString& target) { told << target; });
    // Makes the first opener fail. Both openers write down their argument before exiting, hence
    // the same URL twice.
    qputenv("GIO_EXIT", "2");
    ASSERT_TRUE(test::runTask(openInFileManager(file)));
    EXPECT_EQ(readAll(openerRecord()), urlOf(file) + "\n" + urlOf(file) + "\n") << "gio, then xdg-open";

    EXPECT_TRUE(told.isEmpty()) << "a success is not told";
    QFile::remove(openerRecord());
    qputenv("OPENER_EXIT", "4");
    // With GIO_EXIT gone, OPENER_EXIT governs both openers, so both fail.
    qunsetenv("GIO_EXIT");
    EXPECT_FALSE(test::runTask(openInFileManager(file)));
    EXPECT_FALSE(test::runTask(revealInFileManager(file))) << "no file manager on the bus, no opener";
    // Two failed requests, each trying two openers, make four lines.
    EXPECT_EQ(readAll(openerRecord()).count('\n'), 4);
    // The reporter refers to the local list told, so it is cleared before that list goes out of
    // scope.
    setOpenFailureReporter({});
    // The failed reveal names the file that was asked for, not the parent folder its opener was
    // given.
    EXPECT_EQ(told, (QStringList{file, file}));
}

TEST_F(OpenPathTest, EmptyPathStartsNothingAndAMissingOpenerIsTheError)
{
    startFileManager();
    // An empty path counts as success with nothing to do. Draining the events below gives a late
    // call the chance to show up.
    EXPECT_TRUE(test::runTask(openInFileManager(QString())));
    EXPECT_TRUE(test::runTask(revealInFileManager(QString())));
    test::drainEvents();
    EXPECT_FALSE(QFile::exists(openerRecord()));
    EXPECT_FALSE(readAll(mockLog()).contains("ShowItems"));

    // Replaces the usual openers with one that does not exist, so the failure comes from starting
    // it and not from its exit code.
    installFileManager(std::make_shared<DesktopFileManager>(
        DesktopFileManagerOptions{.busAddress = address, .openers = {{QStringLiteral("/nonexistent/xdg-open")}}}));
    const Status status = test::runTask(openInFileManager(file));
    // Stops here on success, since error() may be read only from a failed status.
    ASSERT_FALSE(status);
    EXPECT_FALSE(status.error().empty());
}

} // namespace
} // namespace tavelo::shared
