/*
 * Tests how file paths handed to the application are cleaned, buffered and passed on. Paths come
 * from the start arguments, from the host's answer to "pending" and from "open" calls the host
 * pushes. An in-process messenger joins a host-side channel, played by the test, to the service on
 * the app side. Batches collect in the buffer until something listens to the incoming signal, and
 * the event queue is drained before results are checked.
 */
#include "log_capture.h"
#include "run_task.h"
#include "shell/open_files_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

using namespace tavelo;
using namespace tavelo::shell;

namespace {

// A temporary folder with two empty files, a subfolder and a dangling link. dir must stay the
// first member, because the initialisers of the others already create files in it and members are
// initialised in declaration order.
struct Files {
    QTemporaryDir dir;
    QString a = make("a.txt");
    QString b = make("with space %.txt");
    QString folder = dir.filePath("folder");

    Files()
    {
        QDir().mkpath(folder);
        // The link's target is never created, so the entry exists in the folder but does not lead
        // to a file.
        QFile::link(dir.filePath("nowhere"), dir.filePath("dangling"));
    }
    QString make(const QString& name)
    {
        QFile f(dir.filePath(name));
        // Opening for writing is enough to create the file; it is closed, still empty, when f goes
        // out of scope.
        f.open(QIODevice::WriteOnly);
        return f.fileName();
    }
};

} // namespace

TEST(OpenFilesService, PathsInCleansAndKeepsFirstOccurrences)
{
    Files files;
    // Full encoding turns the space into %20 and the percent sign into %25, so the URI equals
    // files.b only after decoding.
    const QString uri = QUrl::fromLocalFile(files.b).toString(QUrl::FullyEncoded);
    ASSERT_TRUE(uri.contains("%20"));
    // Three entries survive: files.a once, files.b through its URI, so that the plain path after
    // it counts as a repeat, and the folder. Options, empty strings, other schemes, a file URI
    // with a foreign host, a malformed URI and paths that lead to nothing are dropped.
    const QStringList in{"-psn_0_12345", "", "TAVELOTRANSFER://pair?x=1", files.a, files.a, uri, files.b,
        "file://otherhost/etc/hosts", files.folder, files.dir.filePath("dangling"), files.dir.filePath("missing"),
        "file://%zz"};
    EXPECT_EQ(OpenFilesService::pathsIn(in), QStringList({files.a, files.b, files.folder}));
}

TEST(OpenFilesService, StringsTakesTheTextsOfAList)
{
    // Only items that hold a QString are taken. The number and the byte array are skipped, not
    // converted, and a value that is no list gives an empty result.
    EXPECT_EQ(OpenFilesService::strings(QVariantList{"a", 1, QByteArray("b"), "c"}), QStringList({"a", "c"}));
    EXPECT_TRUE(OpenFilesService::strings(QString("a")).isEmpty());
    EXPECT_TRUE(OpenFilesService::strings(QVariant()).isEmpty());
}

// The handler of "open" is installed before "pending" is asked, so a batch the host pushes meanwhile is kept.
TEST(OpenFilesService, StartBuffersArgumentsThenPendingThenEarlierBatches)
{
    Files files;
    InProcessMessenger messenger;
    MethodChannel host(messenger.hostSide(), OpenFilesService::kChannel);
    // The host pushes a batch before it answers "pending", which is the overlap this test is
    // about. The service must hold that batch back until the answer has been added.
    host.setMethodCallHandler([&](const MethodCall& call, const MethodChannel::Reply& reply) {
        ASSERT_EQ(call.method, "pending");
        host.invokeMethod("open", QStringList{files.folder});
        reply(MethodResult::success(QVariantList{files.b, 7, files.a}));
    });
    OpenFilesService service(messenger.appSide());
    test::runTask(service.start({files.a, "--verbose"}));
    test::drainEvents();
    // Arguments give files.a, the answer adds files.b, and the pushed folder comes last although
    // it was sent before the answer. "--verbose" is no existing path, 7 is no text, and the second
    // files.a is a repeat.
    EXPECT_EQ(service.buffer(), QStringList({files.a, files.b, files.folder}));
}

TEST(OpenFilesService, PendingWithoutHostOrWithAnError)
{
    Files files;
    InProcessMessenger messenger;
    {
        // No handler exists on the host side yet. start() still completes, keeps the arguments and
        // logs nothing, so a missing host counts as normal, unlike the error answer tested below.
        OpenFilesService service(messenger.appSide());
        test::LogCapture log;
        test::runTask(service.start({files.a}));
        EXPECT_EQ(service.buffer(), QStringList({files.a}));
        EXPECT_FALSE(log.contains("[OpenFiles] pending:"));
    }
    MethodChannel host(messenger.hostSide(), OpenFilesService::kChannel);
    host.setMethodCallHandler(
        [](const MethodCall&, const MethodChannel::Reply& reply) { reply(MethodResult::error("gone", "no queue")); });
    OpenFilesService service(messenger.appSide());
    test::DebugLogsOn debug;
    test::LogCapture log;
    test::runTask(service.start({}));
    EXPECT_TRUE(service.buffer().isEmpty());
    EXPECT_TRUE(log.contains("[OpenFiles] pending: gone no queue"));
}

TEST(OpenFilesService, OpenGoesToListenersOrToTheBuffer)
{
    Files files;
    InProcessMessenger messenger;
    MethodChannel host(messenger.hostSide(), OpenFilesService::kChannel);
    host.setMethodCallHandler(
        [](const MethodCall&, const MethodChannel::Reply& reply) { reply(MethodResult::success(QVariantList{})); });
    OpenFilesService service(messenger.appSide());
    test::runTask(service.start({}));

    MethodResult answer;
    host.invokeMethod(
        "open", QStringList{files.a, files.dir.filePath("missing")}, [&](const MethodResult& r) { answer = r; });
    test::drainEvents();
    EXPECT_TRUE(answer.isSuccess());
    EXPECT_EQ(service.buffer(), QStringList({files.a}));

    // A buffered path that vanished is dropped when the next batch arrives; repeats are dropped too.
    QFile::remove(files.a);
    // By now files.a has been removed from disk. The buffer is checked again together with the new
    // batch, so the old path goes and files.b is kept once.
    host.invokeMethod("open", QStringList{files.b, files.b});
    test::drainEvents();
    EXPECT_EQ(service.buffer(), QStringList({files.b}));

    // Connecting the spy makes it a listener. From here on batches are emitted instead of
    // buffered, while files.b from before stays in the buffer until it is taken.
    QSignalSpy incoming(&service, &OpenFilesService::incoming);
    host.invokeMethod("open", QStringList{files.folder, files.b});
    host.invokeMethod("open", QStringList{files.dir.filePath("missing")}); // nothing left: nothing emitted
    test::drainEvents();
    ASSERT_EQ(incoming.count(), 1);
    // files.b is delivered although the buffer already holds it: an emitted batch is not compared
    // with what was buffered earlier.
    EXPECT_EQ(incoming.at(0).at(0).toStringList(), QStringList({files.folder, files.b}));
    // Taking hands over the stored paths and empties the buffer in one step, so a second reader
    // cannot receive them again.
    EXPECT_EQ(service.takeBuffer(), QStringList({files.b}));
    EXPECT_TRUE(service.buffer().isEmpty());

    host.invokeMethod("other", {}, [&](const MethodResult& r) { answer = r; });
    test::drainEvents();
    EXPECT_TRUE(answer.isSuccess());
}
