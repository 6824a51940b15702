/*
 * Checks three host-side pieces through their public calls: the icon replies, the queue of items
 * to open, and the socket by which a second launch hands its items to the first. The icon tests
 * call the handler directly, while the queue test talks through both ends of an in-process
 * messenger. In most socket tests both ends live in one thread, so nothing arrives until the event
 * loop runs, which is why they pump events before looking at results. The race test instead starts
 * two probe processes, and the folder test works on real directories with set modes.
 */
#include "file_icons.h"
#include "open_files.h"
#include "run_task.h"
#include "single_instance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

using namespace tavelo;
using namespace tavelo::host;

namespace {

// Checks the signature as well as decoding, and returns an empty size when decoding fails, so the
// caller's size comparison fails too.
QSize pngSize(const QByteArray& png)
{
    QImage image;
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    EXPECT_TRUE(image.loadFromData(png, "PNG"));
    return image.size();
}

// Goes straight to the handler, without a messenger, so the result is there when the call returns.
MethodResult iconCall(const QVariant& args, const QString& method = "icon")
{
    return FileIcons::handle({method, args});
}

} // namespace

TEST(FileIcons, EdgeIsClampedAndTheReplyIsPng)
{
    // Pairs of requested size and resulting edge. The edge is held between 8 and 512: 3, 0 and -20
    // all give 8, 64 stays as it is, and 4096 gives 512.
    const std::vector<std::pair<qint64, int>> sizes{{3, 8}, {0, 8}, {-20, 8}, {64, 64}, {4096, 512}};
    for (const auto& [asked, edge] : sizes) {
        const MethodResult r = iconCall(QVariantMap{{"key", "pdf"}, {"size", asked}});
        ASSERT_TRUE(r.isSuccess()) << asked;
        const QVariant png = r.value.toMap().value("png");
        // The type is checked before toByteArray(), because QVariant would also convert a string
        // to bytes and so hide a reply of the wrong type.
        ASSERT_EQ(png.typeId(), QMetaType::QByteArray) << asked;
        EXPECT_EQ(pngSize(png.toByteArray()), QSize(edge, edge)) << asked;
    }
}

TEST(FileIcons, KeysPickTheirTypes)
{
    // A key without an icon becomes an empty array. Two failures would then compare equal, so the
    // folder and generic icons are asserted to be non-empty before anything is compared with them.
    const auto png = [](const QString& key) { return FileIcons::png(key, 48).value_or(QByteArray()); };
    const QByteArray folder = png("folder");
    const QByteArray generic = png("");
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_FALSE(generic.isEmpty());
    EXPECT_NE(folder, generic);
    EXPECT_EQ(png("Folder"), generic); // an extension, not the folder type
    EXPECT_EQ(png("zzqqxx"), generic); // unknown to the system: generic data
    EXPECT_NE(png("png"), generic);
}

TEST(FileIcons, BadCallsAreNotImplemented)
{
    // The size must be present and an integer: a missing one, the string "32" and the double 32.0
    // are all refused rather than converted. The key must be a string, the arguments a map, and
    // the method name must match exactly.
    EXPECT_TRUE(iconCall(QVariantMap{{"key", "pdf"}}).isNotImplemented());
    EXPECT_TRUE(iconCall(QVariantMap{{"key", "pdf"}, {"size", "32"}}).isNotImplemented());
    EXPECT_TRUE(iconCall(QVariantMap{{"key", "pdf"}, {"size", 32.0}}).isNotImplemented());
    EXPECT_TRUE(iconCall(QVariantMap{{"key", 5}, {"size", 32}}).isNotImplemented());
    EXPECT_TRUE(iconCall(QVariantList{"pdf", 32}).isNotImplemented());
    EXPECT_TRUE(iconCall(QVariantMap{{"key", "pdf"}, {"size", 32}}, "icons").isNotImplemented());
}

TEST(OpenFilesHost, QueuedUntilPendingThenPushed)
{
    InProcessMessenger messenger;
    OpenFiles openFiles;
    openFiles.receive({"/a"}); // before attach: queued as well
    openFiles.attach(messenger.hostSide());
    openFiles.receive({"/b", "/a"});
    MethodChannel app(messenger.appSide(), OpenFiles::kChannel);
    QList<QStringList> pushed;
    app.setMethodCallHandler([&](const MethodCall& call, const MethodChannel::Reply& reply) {
        EXPECT_EQ(call.method, "open");
        pushed << call.arguments.toStringList();
        reply(MethodResult::notImplemented()); // the host ignores the reply
    });

    // An unknown method does not count as the app listening; only "pending" ends the queueing.
    EXPECT_TRUE(test::runTask(app.call("other")).isNotImplemented());
    EXPECT_FALSE(openFiles.appListening());
    const MethodResult first = test::runTask(app.call("pending"));
    // The queue keeps the order of arrival and does not merge duplicates, so "/a" appears twice,
    // once from before attach() and once from after it.
    EXPECT_EQ(first.value, QVariant(QVariantList{"/a", "/b", "/a"}));
    EXPECT_TRUE(openFiles.appListening());

    openFiles.receive({"/c"});
    // The push has to be delivered through the event loop before the handler above can record it.
    test::drainEvents();
    EXPECT_EQ(pushed, QList<QStringList>({{"/c"}}));
    // Once the app listens, items are pushed and not queued as well. Otherwise a later "pending"
    // would hand over "/c" a second time.
    EXPECT_TRUE(openFiles.pending().isEmpty());
    EXPECT_EQ(test::runTask(app.call("pending")).value, QVariant(QVariantList{}));
}

TEST(OpenFilesHost, OpenedItemsSplitIntoPathsAndLinks)
{
    // A file URL becomes a decoded local path (%20 turns into a space), any other URL here stays a
    // link, and text without a scheme is a path. The relative "rel.txt" is not resolved at this
    // stage.
    const OpenedItems items
        = splitOpenedItems({"file:///tmp/a%20b.txt", "tavelotransfer://pair", "/tmp/c", "https://x.test/", "rel.txt"});
    EXPECT_EQ(items.paths, QStringList({"/tmp/a b.txt", "/tmp/c", "rel.txt"}));
    EXPECT_EQ(items.links, QStringList({"tavelotransfer://pair", "https://x.test/"}));
}

TEST(SingleInstance, ASecondLaunchHandsItsItemsOver)
{
    QTemporaryDir dir;
    // The temporary folder holds no "run" yet, so listening can succeed only if that folder gets
    // created on the way.
    const QString socket = dir.filePath("run/instance.socket");
    SingleInstance second(socket);
    EXPECT_FALSE(second.forwardToRunning({"x"})); // nobody listens yet

    SingleInstance first(socket);
    QList<QStringList> received;
    ASSERT_TRUE(first.listen([&](const QStringList& items) { received << items; }));
    EXPECT_EQ(QFileInfo(socket).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup),
        QFile::Permissions());

    // Forwarding returns before the listener's callback has run, as both share this thread; the
    // loop below gives the callback its turns.
    ASSERT_TRUE(second.forwardToRunning({"/abs/one", "rel/two", "--flag", "tavelotransfer://x"}));
    for (int i = 0; i < 50 && received.isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(received.size(), 1);
    // A relative path is made absolute by the sender, since the receiving process may have another
    // working directory. Flags and links pass unchanged.
    EXPECT_EQ(received[0],
        QStringList({"/abs/one", QDir::current().absoluteFilePath("rel/two"), "--flag", "tavelotransfer://x"}));
}

TEST(SingleInstance, OversizedAndMalformedMessagesAreDropped)
{
    QTemporaryDir dir;
    SingleInstance first(dir.filePath("instance.socket"));
    int received = 0;
    ASSERT_TRUE(first.listen([&](const QStringList&) { ++received; }));
    // Writes bytes as they are, bypassing the framing that forwardToRunning() would add, so that
    // broken messages can be sent at all.
    const auto sendRaw = [&](const QByteArray& bytes) {
        QLocalSocket client;
        client.connectToServer(first.socketPath());
        ASSERT_TRUE(client.waitForConnected(2000));
        client.write(bytes);
        client.waitForBytesWritten(2000);
        QSignalSpy closed(&client, &QLocalSocket::disconnected);
        EXPECT_TRUE(closed.wait(2000)); // the instance drops the connection
    };
    char header[4];
    // A message starts with its length as four big-endian bytes. This one announces one byte more
    // than the maximum but carries two, so the drop has to come from the header alone and not
    // after waiting for the body.
    qToBigEndian<quint32>(quint32(SingleInstance::kMaxMessageBytes + 1), header);
    sendRaw(QByteArray(header, 4) + "xx");
    // Here the length is right for the two bytes that follow, so the message is refused for its
    // content.
    qToBigEndian<quint32>(2, header);
    sendRaw(QByteArray(header, 4) + "\x09\x09");
    EXPECT_EQ(received, 0);
}

namespace {

// Runs the event loop until the condition holds or about two seconds have passed.
template <typename Condition> bool settle(Condition done)
{
    // The condition is tested before each turn and once more at the end, so it must be cheap and
    // free of side effects. One that already holds returns without waiting.
    for (int i = 0; i < 100 && !done(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

TEST(SingleInstance, NothingIsSentToAListenerOfAnotherUser)
{
    QTemporaryDir dir;
    const QString socket = dir.filePath("instance.socket");
    SingleInstance first(socket);
    QList<QStringList> received;
    ASSERT_TRUE(first.listen([&](const QStringList& items) { received << items; }));

    SingleInstance second(socket);
    // Replaces the lookup of the user at the other end of the connection. The own uid plus one is
    // certain to differ from the listener's real user.
    second.setPeerUid([](qintptr) { return std::optional<uid_t>(::getuid() + 1); });
    EXPECT_FALSE(second.forwardToRunning({"/home/me/secret.pdf"})) << "a listener of another user counts as none";
    second.setPeerUid([](qintptr) { return std::optional<uid_t>(); });
    EXPECT_FALSE(second.forwardToRunning({"/home/me/secret.pdf"})) << "nor one whose user cannot be told";
    second.setPeerUid([](qintptr) { return std::optional<uid_t>(::getuid()); });
    ASSERT_TRUE(second.forwardToRunning({"/home/me/notes.txt"}));
    ASSERT_TRUE(settle([&] { return !received.isEmpty(); }));
    // The same listener was running during both refused attempts, so this exact comparison also
    // proves that neither of those paths reached it.
    EXPECT_EQ(received, QList<QStringList>({{"/home/me/notes.txt"}})) << "only what went to a listener of this user";
}

TEST(SingleInstance, ClientsOfAnotherUserAndOverTheLimitAreDropped)
{
    QTemporaryDir dir;
    SingleInstance first(dir.filePath("instance.socket"));
    int received = 0;
    ASSERT_TRUE(first.listen([&](const QStringList&) { ++received; }));

    int asked = 0;
    // Now the listening side does the check. Counting the lookups tells the test when the
    // connection has been examined, which a message that is dropped could not show.
    first.setPeerUid([&](qintptr) {
        ++asked;
        return std::optional<uid_t>(::getuid() + 1);
    });
    SingleInstance stranger(first.socketPath());
    // The sender's own check has to pass, or it would refuse to send and the listener's check
    // would go untested. Its true result means that the items were sent, not that they were
    // accepted.
    stranger.setPeerUid([](qintptr) { return std::optional<uid_t>(::getuid()); });
    EXPECT_TRUE(stranger.forwardToRunning({"/x"}));
    ASSERT_TRUE(settle([&] { return asked == 1; }));
    EXPECT_EQ(first.clientCount(), 0);

    first.setPeerUid([](qintptr) { return std::optional<uid_t>(::getuid()); });
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    // Opens one connection more than the limit. The clients send nothing, so each accepted one
    // keeps its place.
    for (int i = 0; i < SingleInstance::kMaxClients + 1; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(first.socketPath());
        ASSERT_TRUE(idle.back()->waitForConnected(2000));
    }
    // The drop may happen while settle() below runs, so the expectation first looks at what the
    // spy already holds; wait() alone would count only a new signal.
    QSignalSpy dropped(idle.back().get(), &QLocalSocket::disconnected);
    ASSERT_TRUE(settle([&] { return first.clientCount() == SingleInstance::kMaxClients; }));
    EXPECT_TRUE(!dropped.isEmpty() || dropped.wait(2000)) << "the client over the limit is dropped";
    EXPECT_EQ(first.clientCount(), SingleInstance::kMaxClients);
    // Destroying the sockets closes them, which must free the places again for the launch that
    // follows.
    idle.clear();
    ASSERT_TRUE(settle([&] { return first.clientCount() == 0; })) << "closed clients leave the count";
    SingleInstance later(first.socketPath());
    EXPECT_TRUE(later.forwardToRunning({"/y"}));
    EXPECT_TRUE(settle([&] { return received == 1; })) << "served again once the others left";
    EXPECT_EQ(received, 1) << "another user's message was not taken";
}

TEST(SingleInstance, TheSocketFolderMustBeThisUsersAndClosedToOthers)
{
    QTemporaryDir dir;
    const auto make = [&](const QString& name, mode_t mode) {
        const QString path = dir.filePath(name);
        // mkdir() applies the process umask to the mode, so the chmod() after it is what
        // guarantees the exact permissions a case asks for.
        EXPECT_EQ(::mkdir(QFile::encodeName(path).constData(), mode), 0);
        ::chmod(QFile::encodeName(path).constData(), mode);
        return path;
    };
    const QString missing = dir.filePath("made/here");
    // An empty string means that the folder is accepted; otherwise the result is the reason for
    // the refusal. Neither level of "made/here" exists before this call.
    EXPECT_EQ(preparePrivateFolder(missing), QString());
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(missing).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "made owner-only";

    const QString open = make("open", 0755);
    // The link leads to the acceptable folder made above, so it can be refused only for being a
    // link.
    const QString link = dir.filePath("link");
    ASSERT_EQ(::symlink(QFile::encodeName(missing).constData(), QFile::encodeName(link).constData()), 0);
    QFile file(dir.filePath("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    struct Case {
        QString folder;
        // A part of the expected reason, or null where the folder must be accepted.
        const char* refusal;
    };
    std::vector<Case> cases{
        {make("private", 0700), nullptr},
        {open, "open to others"},
        {make("group", 0750), "open to others"},
        {link, "symbolic link"},
        {file.fileName(), "not a folder"},
    };
    // Only root may give a folder away, so other users run the test without this case.
    if (::getuid() == 0) { // CI runs as root: a folder of another account
        const QString foreign = make("foreign", 0700);
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        cases.push_back({foreign, "belongs to user 65534"});
    }
    for (const Case& c : cases) {
        const QString refusal = preparePrivateFolder(c.folder);
        if (c.refusal)
            EXPECT_TRUE(refusal.contains(QLatin1String(c.refusal)))
                << c.folder.toStdString() << ": " << refusal.toStdString();
        else
            EXPECT_EQ(refusal, QString()) << c.folder.toStdString();
    }
    // A refused folder must stop claim() before it creates the socket, so the file is looked for
    // as well.
    SingleInstance instance(open + QStringLiteral("/instance.socket"));
    EXPECT_EQ(instance.claim({}, {}), SingleInstance::Claim::failed) << "no socket in a folder others can enter";
    EXPECT_FALSE(QFileInfo::exists(open + QStringLiteral("/instance.socket")));
}

TEST(SingleInstance, TwoLaunchesAtOnceEndWithOneInstance)
{
    QTemporaryDir dir;
    const QString socket = dir.filePath("run/instance.socket");
    // The rounds share one socket path, so the later ones start where an earlier listener has
    // already come and gone.
    for (int round = 0; round < 3; ++round) {
        QProcess a;
        QProcess b;
        a.start(QStringLiteral(TAVELO_INSTANCE_PROBE), {socket, "/from/a"});
        b.start(QStringLiteral(TAVELO_INSTANCE_PROBE), {socket, "/from/b"});
        // The limit is longer than the 20 seconds after which a probe gives up, so a lost
        // hand-over shows as exit code 2 and not as a timeout.
        ASSERT_TRUE(a.waitForFinished(30'000) && b.waitForFinished(30'000));
        const QString outA = QString::fromLocal8Bit(a.readAllStandardOutput());
        const QString outB = QString::fromLocal8Bit(b.readAllStandardOutput());
        // Either process may win the race. If neither did, b is taken as the listener and the
        // comparison of its output fails.
        const bool aListened = outA.startsWith("listening");
        const QString& listener = aListened ? outA : outB;
        const QString& other = aListened ? outB : outA;
        EXPECT_EQ(listener, QStringLiteral("listening\nreceived %1\n").arg(aListened ? "/from/b" : "/from/a"))
            << "round " << round;
        EXPECT_EQ(other, QStringLiteral("forwarded\n")) << "round " << round;
        // The probe's exit codes are never negative, so the sum is zero only when both are.
        EXPECT_EQ(a.exitCode() + b.exitCode(), 0);
    }
}
