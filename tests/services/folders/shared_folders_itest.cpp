// Two paired engines in one process over loopback: one shares folders, the other lists, downloads and uploads;
// raw requests check the server's answers to what our own client never sends.
#include "fake_secure_store.h"
#include "loop_lateness.h"
#include "loopback_engines.h"
#include "memory_preference_store.h"
#include "qt_printers.h"
#include "run_task.h"
#include "services/connections/secure_connector.h"
#include "services/connections/socket_stream.h"
#include "services/connections/transfer_server.h"
#include "services/discovery/discovery.h"
#include "services/folders/remote_folder_client.h"
#include "services/folders/shared_folder_server.h"
#include "services/native_transfer_service.h"
#include "services/pairing/pairing_recorder.h"
#include "services/records/errors.h"
#include "services/security/identity_service.h"
#include "services/security/protocol_security.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace tavelo;
using namespace tavelo::lan;
using std::chrono::milliseconds;
using tavelo::test::pumpUntil;
using tavelo::test::runTask;

namespace {

// Runs two complete engines against each other, a browsing and b sharing, and checks the files on
// disk, the error texts and the history of both. SetUp makes each engine trust and discover the
// other before b shares its folders; the fixture's list, download and upload then turn a result or
// a failure into one string to compare. RawClient writes protocol lines by hand on a connection of
// its own, and several tests replace b's handlers to give the client unusual answers. Work on b's
// side can finish after the client's call has returned, so checks there often have to wait with
// pumpUntil.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    // The marker keeps a file that cannot be opened apart from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Returns void because ASSERT_TRUE leaves the function with a plain return; a failure here ends
// this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes may still sit in the QFile's buffer here; its destructor flushes and closes the
    // file before the caller goes on.
    f.write(data);
}

// Throws when the link cannot be made, for instance because the name is already taken.
void symlink(const QString& target, const QString& at)
{
    std::filesystem::create_symlink(target.toStdString(), at.toStdString());
}

// Names in a folder, hidden ones included (a staged file left behind would show here).
QStringList namesIn(const QString& folder)
{
    // Sorted by name, so the result can be compared with a literal list. The System flag also
    // brings in links whose target is gone.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Turns the outcome of a call into text: the message of what it threw, or a fixed marker when it
// returned normally, so success and failure are checked with the same comparison.
QString failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const LanError& e) {
        return e.displayText();
    } catch (const SocketError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no failure>");
}

struct Engine : test::LoopbackEngine {
    explicit Engine(const QString& name)
        : LoopbackEngine(name, {.withDownloads = false})
    {
    }
    // Pins the other engine's certificate and, unless `pinOnly`, stores it as paired; waits for the re-bind.
    void trusts(const Engine& other, bool pinOnly = false)
    {
        bool rebound = false;
        // Connected before the certificate is pinned or stored, so a re-bind that finishes early
        // is not missed.
        auto c = QObject::connect(
            &internalsOf(*service).transferServer(), &TransferServer::rebindFinished, [&] { rebound = true; });
        if (pinOnly) {
            // As while a pairing is under way: the pin is trusted, the device not yet paired.
            const QString otherId = other.id();
            // The id is captured by value because the predicate lives on in the identity service
            // after this call. Devices already paired stay trusted: when b only pins c, it still
            // accepts a.
            service->identity().setPinTrust(
                [this, otherId](const QString& id) { return id == otherId || service->isPaired(id); });
            service->identity().pinPeerCert(other.id(), other.service->identity().certPem());
            runTask(internalsOf(*service).transferServer().rebind());
            // The re-bind was run to its end on the line before, so the flag is set here without
            // relying on the signal.
            rebound = true;
        } else {
            const DeviceInfo peer = other.service->localDevice().copyWith({.ipAddress = QStringLiteral("127.0.0.1")});
            ASSERT_TRUE(internalsOf(*service).pairingRecorder().persist(
                other.id(), peer, "code", other.service->identity().certPem()));
        }
        EXPECT_TRUE(pumpUntil([&] { return rebound; }));
        // The slot writes to a local variable of this call, so the connection must not outlast it.
        QObject::disconnect(c);
    }
    // The newest record comes first, so last() in the tests is the earliest transfer.
    QList<TransferRecord> history() const { return runTask(service->getTransferHistory(100)); }
};

// A connection of our own to the sharing engine, for requests our client never makes.
struct RawClient {
    std::unique_ptr<PeerConnection> connection;
    QByteArray received;
    bool closed = false;

    RawClient(Engine& from, const Engine& to)
    {
        // Goes through the engine's own connector, so the sharing side sees a normal connection
        // from that device and only the bytes sent on it are unusual.
        connection = runTask(internalsOf(*from.service).connector().connectToDevice(to.id(), milliseconds(5'000)));
        QSslSocket* s = connection->socket();
        // The slots keep this, so a RawClient must stay where it was constructed. The connection
        // is their context object, which ends them when it is destroyed.
        QObject::connect(s, &QIODevice::readyRead, connection.get(), [this, s] { received += s->readAll(); });
        QObject::connect(s, &QAbstractSocket::disconnected, connection.get(), [this] { closed = true; });
        // An abrupt end may show up as a socket error, so either signal counts as closed.
        QObject::connect(s, &QAbstractSocket::errorOccurred, connection.get(), [this] { closed = true; });
    }
    void send(const QByteArray& bytes) const { connection->socket()->write(bytes); }
    // The first answer line, or "<closed>" when the connection ended without one.
    QString answer()
    {
        EXPECT_TRUE(pumpUntil([this] { return received.contains('\n') || closed; }));
        // The line is not removed from the buffer: a second call would give the same answer again,
        // so clear received before the next request.
        return received.contains('\n') ? QString::fromUtf8(received.left(received.indexOf('\n'))) : "<closed>";
    }
    bool waitClosed()
    {
        return pumpUntil([this] { return closed; });
    }
};

Json request(const Engine& from, const char* type, Json fields)
{
    Json m{{"magic", std::string(kProtocolMagic)}, {"type", type}};
    // Copied after magic and type, so a test could replace either through fields. The sender is
    // set last and is therefore the given engine's own device whatever fields holds.
    for (auto& [key, value] : fields.items())
        m[key] = value;
    m["sender"] = from.service->localDevice().toJson();
    return m;
}

QByteArray line(const Json& j)
{
    // A dump without indentation holds no raw line break, as JSON escapes those inside strings, so
    // the added newline is the only one and ends the message.
    return QByteArray::fromStdString(j.dump()) + '\n';
}

QString error(const char* message)
{
    // Compared as text with the line received, so the order of the keys matters as well as their
    // values.
    return QString::fromStdString(Json{{"type", "error"}, {"message", message}}.dump());
}

// For its lifetime, no file of this process grows past `bytes`: a write beyond fails as on a full disk (EFBIG, with
// SIGXFSZ ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &_old);
        // The signal is ignored before the limit is lowered, because by default SIGXFSZ ends the
        // process at the first write beyond the limit.
        _oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. Keeping the hard limit is what allows an unprivileged
        // process to raise the soft one again in the destructor.
        const rlimit limit{bytes, _old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The reverse order of the constructor: the limit is lifted while the signal is still
        // ignored, so no write can meet the limit with the old handler in place.
        setrlimit(RLIMIT_FSIZE, &_old);
        std::signal(SIGXFSZ, _oldHandler);
    }
    // A copy would restore the process-wide settings when it is destroyed, while the first object
    // still relies on them.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit _old{};
    void (*_oldHandler)(int) = nullptr;
};

class SharedFoldersOverTls : public ::testing::Test {
protected:
    Engine a{"Atelier"}; // browses
    Engine b{"Bureau"}; // shares
    QTemporaryDir disk;
    QString share, readOnly, local;

    void SetUp() override
    {
        // Trust and discovery are set up in both directions before the first request, since each
        // engine has its own record of the other.
        a.trusts(b);
        b.trusts(a);
        a.sees(b);
        b.sees(a);
        share = disk.path() + "/share";
        readOnly = disk.path() + "/ro";
        local = disk.path() + "/local";
        writeFile(share + "/a.txt", "alpha");
        // 3 << 20 is 3,145,728 bytes, and with the three of "end" the file has 3,145,731. The
        // different tail makes a cut-off copy easy to tell from a whole one.
        writeFile(share + "/sub/deep.bin", QByteArray(3 << 20, 'x') + "end");
        writeFile(readOnly + "/r.txt", "read me");
        writeFile(disk.path() + "/secret.txt", "secret");
        // The two links differ in where they lead: "escape" to a file outside the share, "inner"
        // to a folder within it.
        symlink(disk.path() + "/secret.txt", share + "/escape");
        symlink(share + "/sub", share + "/inner");
        QDir().mkpath(local);
        // The last argument is the read-only flag: W takes uploads, R does not.
        runTask(b.service->shareDirectory(share, "W", false));
        runTask(b.service->shareDirectory(readOnly, "R", true));
    }

    // Gives a listing as sorted words, "name/" for a folder and "name:size" for a file, or the
    // failure text when the call threw. An empty folder gives an empty string.
    QString list(const QString& path)
    {
        QStringList shown;
        const QString failed = failureOf([&] {
            for (const RemoteDirEntry& e : runTask(a.service->listRemoteDirectory(b.id(), path)))
                shown << (e.isDir ? e.name + "/" : e.name + ":" + QString::number(e.size));
        });
        shown.sort();
        return failed == "<no failure>" ? shown.join(' ') : failed;
    }
    QString download(const QString& remote, const QString& to)
    {
        return failureOf([&] { runTask(a.service->downloadRemoteFile(b.id(), remote, to)); });
    }
    // Takes the local file first, the reverse of the service call it makes.
    QString upload(const QString& from, const QString& remoteDir)
    {
        return failureOf([&] { runTask(a.service->uploadToRemoteDirectory(b.id(), remoteDir, from)); });
    }
};

TEST_F(SharedFoldersOverTls, ListingsAndTheirRefusals)
{
    EXPECT_EQ(list(""), "R/ W/");
    // Empty segments are dropped by the client, so "//" asks for the same root as "".
    EXPECT_EQ(list("//"), "R/ W/");
    EXPECT_EQ(list("/W/"), "a.txt:5 sub/"); // links are left out
    EXPECT_EQ(list("W//sub"), "deep.bin:" + QString::number((3 << 20) + 3));
    EXPECT_EQ(list("R"), "r.txt:7");
    EXPECT_EQ(list("Nope"), "Exception: Not found");
    EXPECT_EQ(list("W/missing"), "Exception: Not found");
    // The file exists, but a listing needs a folder, so the answer is the same as for a missing
    // name.
    EXPECT_EQ(list("W/a.txt"), "Exception: Not found");
    EXPECT_EQ(list("W/../../etc"), "Exception: Access denied");
    // The link leads to a folder inside the share, yet it is refused when it is itself the folder
    // to list.
    EXPECT_EQ(list("W/inner"), "Exception: Access denied");
    EXPECT_EQ(list("W/sub\x01"), "Exception: Access denied");

    // The older combined path keeps empty segments: "W//sub" joins the absolute /sub, which is refused.
    RawClient raw(a, b);
    raw.send(line(request(a, "list_directory", {{"path", "W//sub"}})));
    EXPECT_EQ(raw.answer(), error("Access denied"));
    // Without this, answer() would find the earlier line and return at once.
    raw.received.clear();
    raw.send(line(request(a, "list_directory", {{"path", "/W/sub"}})));
    EXPECT_TRUE(raw.answer().startsWith(R"({"type":"dir_list_response","entries":[{"name":"deep.bin","isDir":false,)"));
    raw.received.clear();
    // A mistyped path gets no answer; the connection stays usable.
    raw.send(line(request(a, "dir_list_request", {{"alias", "W"}, {"path", 3}}))
        + line(request(a, "dir_list_request", {{"alias", nullptr}, {"path", nullptr}})));
    // Both requests went out in one write and this is the first line to come back, so it answers
    // the second one. Null for alias and path asks for the root, where W, shared before R, stands
    // first.
    EXPECT_TRUE(
        raw.answer().startsWith(R"({"type":"dir_list_response","entries":[{"name":"W","isDir":true,"size":0,)"));
}

TEST_F(SharedFoldersOverTls, OnlyPairedDevicesWithAPinReachTheFolders)
{
    // At first c and b only know where the other is; neither trusts the other.
    Engine c{"Cave"};
    c.sees(b);
    b.sees(c);
    // c asks for a folder: it is not paired on its own side.
    EXPECT_EQ(failureOf([&] { runTask(c.service->listRemoteDirectory(b.id(), "W")); }),
        "Bad state: Device " + b.id() + " is not paired");
    EXPECT_EQ(failureOf([&] { runTask(a.service->listRemoteDirectory("ffffffffffffffff", "W")); }),
        "Exception: Device not found");
    // c paired on its side, and only pinned (a pairing still under way) on b's side: b refuses every request.
    c.trusts(b);
    // The pin lets the connection come about, so the refusals below come from the pairing check
    // made for each request.
    b.trusts(c, true);
    const QString path = c.home.path() + "/x";
    EXPECT_EQ(failureOf([&] { runTask(c.service->listRemoteDirectory(b.id(), "")); }), "Exception: Not paired");
    EXPECT_EQ(
        failureOf([&] { runTask(c.service->downloadRemoteFile(b.id(), "W/a.txt", path)); }), "Exception: Not paired");
    // The upload needs a source that exists, as a missing one is reported as "File not found".
    writeFile(path, "x");
    EXPECT_EQ(
        failureOf([&] { runTask(c.service->uploadToRemoteDirectory(b.id(), "W", path)); }), "Exception: Not paired");
    // The refused upload left neither its file nor a staged one in the share.
    EXPECT_EQ(namesIn(share), (QStringList{"a.txt", "escape", "inner", "sub"}));
}

TEST_F(SharedFoldersOverTls, DownloadsReplaceTheLocalFileWholeAndLeaveRecordsOnBothSides)
{
    const QString target = local + "/new/deep.bin";
    writeFile(target, "old");
    QList<std::pair<qint64, qint64>> progress;
    runTask(a.service->downloadRemoteFile(b.id(), "W/sub/deep.bin", target, [&](qint64 done, qint64 total) {
        progress.append({done, total});
    }));
    EXPECT_EQ(readAll(target), readAll(share + "/sub/deep.bin"));
    ASSERT_FALSE(progress.isEmpty());
    const qint64 size = (3 << 20) + 3;
    // The last report has done equal to total, 3,145,731 of 3,145,731.
    EXPECT_EQ(progress.last(), std::make_pair(size, size));
    // The old content was replaced and no staged file stayed beside the new one.
    EXPECT_EQ(namesIn(local + "/new"), QStringList{"deep.bin"});

    EXPECT_EQ(download("R/r.txt", local + "/r.txt"), "<no failure>"); // read-only folders serve downloads
    EXPECT_EQ(readAll(local + "/r.txt"), "read me");

    // The serving side may write its record after the client's call has returned, so this waits
    // before looking at either history.
    ASSERT_TRUE(pumpUntil([&] { return b.history().size() == 2; }));
    const QList<TransferRecord> mine = a.history();
    ASSERT_EQ(mine.size(), 2);
    const TransferRecord& got = mine.last(); // newest first
    EXPECT_TRUE(got.id.startsWith("dl_"));
    EXPECT_EQ(got.deviceId, b.id());
    EXPECT_EQ(got.deviceName, "Bureau");
    EXPECT_EQ(got.direction, TransferDirection::receive);
    EXPECT_EQ(got.files, (QList<FileEntry>{{"deep.bin", (3 << 20) + 3, "application/octet-stream", "", {}}}));
    EXPECT_EQ(got.savedPath, target);
    // Copied, not bound to a reference, because the list that history() returns is gone at the end
    // of the statement.
    const TransferRecord served = b.history().last();
    EXPECT_TRUE(served.id.startsWith("tx_dl_"));
    EXPECT_EQ(served.deviceId, a.id());
    EXPECT_EQ(served.deviceName, "Atelier");
    EXPECT_EQ(served.direction, TransferDirection::send);
    EXPECT_EQ(served.totalBytes, (3 << 20) + 3);
    EXPECT_EQ(served.savedPath, share + "/sub/deep.bin");
}

TEST_F(SharedFoldersOverTls, RefusedDownloadsLeaveTheLocalFileAlone)
{
    const QString target = local + "/keep.txt";
    writeFile(target, "mine");
    const struct {
        const char* remote;
        const char* answer;
    } cases[] = {
        {"W/escape", "Exception: Not found"}, // a link
        {"W/inner/deep.bin", "<no failure>"}, // a link inside the folder on the way is resolved
        {"W/sub", "Exception: Not found"}, // a folder
        {"W/missing", "Exception: Not found"},
        {"W/../secret.txt", "Exception: Access denied"},
        {"W/sub/../../secret.txt", "Exception: Access denied"},
        {"", "Exception: Not found"},
        {"Nope/a.txt", "Exception: Not found"},
    };
    for (const auto& c : cases) {
        // The one case that succeeds writes to another name, so the target has to keep its content
        // through the whole table.
        const QString to = QString(c.answer) == "<no failure>" ? local + "/fetched" : target;
        EXPECT_EQ(download(c.remote, to), c.answer) << c.remote;
        EXPECT_EQ(readAll(target), "mine") << c.remote;
    }
    EXPECT_EQ(namesIn(local), (QStringList{"fetched", "keep.txt"}));
    // Of the eight requests only the one that succeeded leaves a record.
    EXPECT_EQ(a.history().size(), 1);

    // An error answer without a message.
    internalsOf(*b.service)
        .transferServer()
        .registerHandler("file_download_request", [](PeerConnection* c, const Json&) {
            // Takes the place of the server's own handler. The client falls back to a general text
            // when the error has no message.
            writeMessageLine(c->socket(), Json{{"type", "error"}});
        });
    EXPECT_EQ(download("W/a.txt", target), "Exception: Download failed");
    // A server that closes before the announced size arrived.
    internalsOf(*b.service)
        .transferServer()
        .registerHandler("file_download_request", [](PeerConnection* c, const Json&) {
            // The line break stands in a separate ordinary literal, since inside the raw string \n
            // would stay two characters.
            c->socket()->write(R"({"type":"file_data","size":10})"
                               "\nabc");
            // Queued bytes are still written before the socket closes, so the client gets the
            // header and 3 of the 10 announced bytes.
            c->socket()->disconnectFromHost();
        });
    EXPECT_EQ(download("W/a.txt", target), "Exception: Connection closed before the download completed");
    EXPECT_EQ(readAll(target), "mine");
    EXPECT_EQ(namesIn(local), (QStringList{"fetched", "keep.txt"}));
    // Bytes in the chunk of the header line are written first; bytes past the announced size are not the file's.
    internalsOf(*b.service)
        .transferServer()
        .registerHandler("file_download_request", [](PeerConnection* c, const Json&) {
            // Three bytes are announced and six follow, so the file must end after "abc".
            c->socket()->write(R"({"type":"file_data","size":3})"
                               "\nabcdef");
        });
    EXPECT_EQ(download("W/a.txt", target), "<no failure>");
    EXPECT_EQ(readAll(target), "abc");
}

TEST_F(SharedFoldersOverTls, UploadsGoIntoWritableFoldersOnly)
{
    writeFile(local + "/up.txt", "uploaded");
    QList<std::pair<qint64, qint64>> progress;
    // Neither "new" nor "deeper" exists in the share; the upload creates both.
    runTask(
        a.service->uploadToRemoteDirectory(b.id(), "W/new/deeper", local + "/up.txt", [&](qint64 done, qint64 total) {
            progress.append({done, total});
        }));
    // The client's call can return before the server has put the staged file in place.
    ASSERT_TRUE(pumpUntil([&] { return QFile::exists(share + "/new/deeper/up.txt"); }));
    EXPECT_EQ(readAll(share + "/new/deeper/up.txt"), "uploaded");
    EXPECT_EQ(progress, (QList<std::pair<qint64, qint64>>{{8, 8}}));
    EXPECT_EQ(upload(local + "/up.txt", "W"), "<no failure>");
    ASSERT_TRUE(pumpUntil([&] { return readAll(share + "/up.txt") == "uploaded"; }));
    writeFile(local + "/a.txt", "replaced");
    EXPECT_EQ(upload(local + "/a.txt", "W"), "<no failure>");
    // The name existed before the upload, so the wait has to look at the content, not at whether
    // the file is there.
    ASSERT_TRUE(pumpUntil([&] { return readAll(share + "/a.txt") == "replaced"; }));

    const QString readOnlyText
        = "Exception: Folder is read-only. The owner needs to disable read-only in Sharing settings.";
    EXPECT_EQ(upload(local + "/up.txt", "R"), readOnlyText);
    // An unknown alias and an empty path get the same answer, as neither names a shared folder.
    EXPECT_EQ(upload(local + "/up.txt", "Nope"), "Exception: Not shared");
    EXPECT_EQ(upload(local + "/up.txt", ""), "Exception: Not shared");
    EXPECT_EQ(upload(local + "/up.txt", "W/../ro"), "Exception: Access denied");
    EXPECT_EQ(upload(local + "/up.txt", "W/inner"), "Exception: Access denied"); // parent is a link
    EXPECT_EQ(upload(local + "/missing", "W"), "Exception: File not found");
    // In the share this name is the link to secret.txt, so writing through it would change a file
    // outside; the check of secret.txt below shows that it did not.
    writeFile(local + "/escape", "over the link");
    EXPECT_EQ(upload(local + "/escape", "W"), "Exception: Access denied");
    writeFile(local + "/sub", "over a folder");
    EXPECT_EQ(upload(local + "/sub", "W"), "Exception: Access denied");
    // Names with this ending are refused for uploads.
    writeFile(local + "/x.tavelopart", "a partial name");
    EXPECT_EQ(upload(local + "/x.tavelopart", "W"), "Exception: Access denied");
    EXPECT_EQ(upload(local + "/up.txt", "W/a.txt"), "Exception: Cannot write file"); // parent is a file
    EXPECT_EQ(readAll(disk.path() + "/secret.txt"), "secret");
    EXPECT_EQ(namesIn(readOnly), QStringList{"r.txt"});
    EXPECT_EQ(namesIn(share), (QStringList{"a.txt", "escape", "inner", "new", "sub", "up.txt"}));

    // Three uploads succeeded: up.txt into new/deeper, up.txt into W and a.txt over the old one.
    // The refused ones leave no record.
    ASSERT_TRUE(pumpUntil([&] { return b.history().size() == 3; }));
    const TransferRecord received = b.history().last();
    EXPECT_TRUE(received.id.startsWith("rx_ul_"));
    EXPECT_EQ(received.deviceId, a.id());
    EXPECT_EQ(received.direction, TransferDirection::receive);
    EXPECT_EQ(received.files, (QList<FileEntry>{{"up.txt", 8, "application/octet-stream", "", {}}}));
    EXPECT_EQ(received.savedPath, share + "/new/deeper/up.txt");
    // On the sending side the saved path is the local source file, not the place on the peer.
    const TransferRecord sent = a.history().last();
    EXPECT_TRUE(sent.id.startsWith("ul_"));
    EXPECT_EQ(sent.direction, TransferDirection::send);
    EXPECT_EQ(sent.totalBytes, 8);
    EXPECT_EQ(sent.savedPath, local + "/up.txt");
}

TEST_F(SharedFoldersOverTls, UploadsThatDoNotDeliverTheAnnouncedBytesLeaveTheOriginal)
{
    // The size is passed as a Json value, so a case can choose its number type as well as its
    // value.
    const auto uploadRequest = [&](Json size) {
        return line(request(a, "file_upload_request", {{"alias", "W"}, {"path", "a.txt"}, {"size", size}}));
    };
    const QString ok = R"({"type":"upload_ok"})";
    // Taken before the first upload, so that a staged file left behind shows as an extra name.
    const QStringList before = namesIn(share);
    { // The peer closes after 3 of 5 bytes.
        RawClient raw(a, b);
        raw.send(uploadRequest(5));
        ASSERT_EQ(raw.answer(), ok);
        // The upload counts as running by the time its upload_ok has arrived.
        EXPECT_EQ(internalsOf(*b.service).sharedFolderServer().runningUploads(), 1);
        raw.send("ABC");
        raw.connection->socket()->disconnectFromHost();
        // Waits for the server to notice the early end before the next block starts.
        ASSERT_TRUE(pumpUntil([&] { return internalsOf(*b.service).sharedFolderServer().runningUploads() == 0; }));
    }
    { // One byte more than announced: aborted, the connection destroyed.
        RawClient raw(a, b);
        raw.send(uploadRequest(5));
        ASSERT_EQ(raw.answer(), ok);
        // Six bytes against five announced.
        raw.send("ABCDEF");
        EXPECT_TRUE(raw.waitClosed());
    }
    { // No progress within a check period.
        // A million bytes are announced and none are sent, so a check after 30 ms finds no
        // progress and ends the exchange.
        internalsOf(*b.service).sharedFolderServer().setThroughputCheckInterval(milliseconds(30));
        RawClient raw(a, b);
        raw.send(uploadRequest(1'000'000));
        ASSERT_EQ(raw.answer(), ok);
        EXPECT_TRUE(raw.waitClosed());
        // Put back so that the uploads further down are not ended by the short period.
        internalsOf(*b.service)
            .sharedFolderServer()
            .setThroughputCheckInterval(SharedFolderServer::kThroughputCheckInterval);
    }
    EXPECT_EQ(readAll(share + "/a.txt"), "alpha");
    EXPECT_EQ(namesIn(share), before);
    EXPECT_TRUE(b.history().isEmpty());

    // The limit is 10 x 2^30 = 10,737,418,240 bytes, and the first value is one above it. The last
    // is 2^64 - 1, which would turn into -1 in a signed 64-bit integer, so it needs the unsigned
    // literal.
    for (Json size : {Json(10'737'418'241), Json(-1), Json(18'446'744'073'709'551'615u)}) {
        RawClient raw(a, b);
        raw.send(uploadRequest(size));
        EXPECT_EQ(raw.answer(), error("Invalid size")) << size;
        EXPECT_TRUE(raw.waitClosed()) << size;
    }
    { // The largest size is accepted; the staged file goes when the peer leaves.
        RawClient raw(a, b);
        raw.send(uploadRequest(10'737'418'240));
        EXPECT_EQ(raw.answer(), ok);
        // The staged file is there as soon as the upload is accepted, before a single byte has
        // come.
        EXPECT_EQ(namesIn(share).size(), before.size() + 1);
        // Drops the connection at once, without the orderly close of the earlier block.
        raw.connection->socket()->abort();
        ASSERT_TRUE(pumpUntil([&] { return internalsOf(*b.service).sharedFolderServer().runningUploads() == 0; }));
        EXPECT_EQ(namesIn(share), before);
    }
    { // A mistyped field ends the request without an answer; an empty file is a complete upload.
        RawClient raw(a, b);
        // 5.0 is a floating-point number and so counts as mistyped. The second request has no
        // size, which is taken as zero, and its upload_ok is the first line to come back.
        raw.send(uploadRequest(5.0) + line(request(a, "file_upload_request", {{"alias", "W"}, {"path", "empty"}})));
        EXPECT_EQ(raw.answer(), ok);
        raw.connection->socket()->disconnectFromHost();
        // No bytes are due for an empty file, so it is complete although nothing follows the
        // request.
        ASSERT_TRUE(pumpUntil([&] { return QFile::exists(share + "/empty"); }));
        EXPECT_EQ(readAll(share + "/empty"), "");
    }
}

// The file's bytes are written on the pool: a write that fails half-way ends the exchange and leaves nothing
// staged, on the downloading side and on the receiving side of an upload.
TEST_F(SharedFoldersOverTls, AWriteThatFailsHalfWayLeavesNoStagedFileAndTheTargetAsItWas)
{
    const QString target = local + "/deep.bin";
    writeFile(target, "mine");
    writeFile(local + "/a.txt", QByteArray(3 << 20, 'u'));
    const QStringList shared = namesIn(share);
    // Set only now, because the 3 MiB source files would themselves run into the limit of 1 MiB
    // (1,048,576 bytes). It holds for both engines, as they share one process.
    FileSizeLimit limit(1 << 20);

    EXPECT_EQ(download("W/sub/deep.bin", target), "Exception: Cannot write file");
    EXPECT_EQ(readAll(target), "mine");
    EXPECT_EQ(namesIn(local), (QStringList{"a.txt", "deep.bin"}));

    // The client may have handed every byte over before the peer gave up: only the peer's side is certain.
    upload(local + "/a.txt", "W");
    // The server clears its staged file some time after the write has failed, so the names are
    // polled until they match the earlier list.
    EXPECT_TRUE(pumpUntil([&] { return namesIn(share) == shared; })) << namesIn(share).join(' ').toStdString();
    EXPECT_EQ(readAll(share + "/a.txt"), "alpha");
    EXPECT_EQ(internalsOf(*b.service).sharedFolderServer().runningUploads(), 0);
}

TEST_F(SharedFoldersOverTls, ClientTimeLimits)
{
    RemoteFolderTimings timings;
    timings.listWait = milliseconds(50);
    timings.uploadAnswer = milliseconds(50);
    timings.downloadWait = milliseconds(50);
    internalsOf(*a.service).remoteFolders().setTimings(timings);
    // These handlers do nothing: the connection stays open and no answer comes, so only the
    // client's own limits can end the calls.
    for (const char* type : {"dir_list_request", "file_upload_request", "file_download_request"})
        internalsOf(*b.service).transferServer().registerHandler(type, [](PeerConnection*, const Json&) {});
    writeFile(local + "/up.txt", "x");
    EXPECT_EQ(list("W"), "Exception: Directory listing timed out");
    EXPECT_EQ(upload(local + "/up.txt", "W"), "Exception: Upload timed out waiting for an answer");
    EXPECT_EQ(download("W/a.txt", local + "/a.txt"), "Exception: Download timed out");
    EXPECT_EQ(namesIn(local), QStringList{"up.txt"});
    // A download whose bytes stop coming ends, however long it may take in all.
    timings.downloadWait = milliseconds(600'000);
    // With the overall limit at ten minutes, the 100 ms without new bytes is the one that ends the
    // download.
    timings.downloadStall = milliseconds(100);
    internalsOf(*a.service).remoteFolders().setTimings(timings);
    internalsOf(*b.service)
        .transferServer()
        .registerHandler("file_download_request", [](PeerConnection* c, const Json&) {
            // Three of ten bytes arrive and then nothing more, while the connection stays open.
            // The client takes this type as a download header just like "file_data".
            c->socket()->write("{\"type\":\"file_download_response\",\"size\":10}\nabc");
        });
    EXPECT_EQ(download("W/a.txt", local + "/a.txt"), "Exception: Download stalled");
    EXPECT_EQ(namesIn(local), QStringList{"up.txt"});
    internalsOf(*a.service).remoteFolders().setTimings({}); // answers from here on must not race a short limit

    internalsOf(*b.service).transferServer().registerHandler("dir_list_request", [](PeerConnection* c, const Json&) {
        // The client accepts this type as a listing too, and an empty array is a valid answer, not
        // a failure.
        writeMessageLine(c->socket(), Json{{"type", "directory_listing"}, {"entries", Json::array()}});
    });
    EXPECT_EQ(list("W"), "");
    internalsOf(*b.service).transferServer().registerHandler("dir_list_request", [](PeerConnection* c, const Json&) {
        // An entry whose name leads out of the folder is left out, and the rest of the listing is
        // kept.
        writeMessageLine(c->socket(),
            Json{{"type", "dir_list_response"},
                {"entries",
                    {{{"name", "../x"}, {"isDir", false}, {"size", 1}, {"modified", "2024-01-01T00:00:00"}},
                        {{"name", "ok"}, {"isDir", false}, {"size", 1}, {"modified", "2024-01-01T00:00:00"}}}}});
    });
    EXPECT_EQ(list("W"), "ok:1");
    internalsOf(*b.service).transferServer().registerHandler("dir_list_request", [](PeerConnection* c, const Json&) {
        // A name that is not a string makes the whole listing fail; the entry is not merely
        // skipped.
        c->socket()->write("{\"type\":\"dir_list_response\",\"entries\":[{\"name\":1}]}\n");
    });
    EXPECT_EQ(list("W"), "Exception: Failed to parse directory listing");
    internalsOf(*b.service).transferServer().registerHandler("dir_list_request", [](PeerConnection* c, const Json&) {
        c->socket()->disconnectFromHost();
    });
    EXPECT_EQ(list("W"), "Exception: Connection closed before receiving directory listing");
}

} // namespace

// A paired peer lists a folder of 100,000 entries: the folder is read and the answer made on the thread pool, so the
// event loop keeps turning meanwhile (a 50 ms timer is never held up for the length of the listing).
TEST_F(SharedFoldersOverTls, ListingAHugeFolderLeavesTheEventLoopTurning)
{
    constexpr int kEntries = 100'000;
    const QString huge = disk.path() + "/huge";
    QDir().mkpath(huge);
    // Creates empty files. One that could not be created would show as a smaller count further
    // down.
    for (int i = 0; i < kEntries; ++i)
        ::close(::open(QFile::encodeName(huge + "/entry-" + QString::number(i)).constData(),
            O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    runTask(b.service->shareDirectory(huge, "H", true));

    RawClient raw(a, b);
    // Starts before the request is sent, so the measured time covers the whole listing.
    test::LoopLateness watch;
    raw.send(line(request(a, "dir_list_request", {{"alias", "H"}, {"path", ""}})));
    // The answer is one very long line that arrives in many pieces, so its closing newline marks
    // the end. The wait may last up to 300,000 ms.
    ASSERT_TRUE(pumpUntil([&] { return raw.received.endsWith('\n') || raw.closed; }, 300'000));
    // Stopped before the count, so that searching the large buffer is not measured as lateness.
    watch.stop();
    EXPECT_EQ(raw.received.count("\"name\":\"entry-"), kEntries);
    std::printf("[ figure ] listing %d entries took %lld ms; the 50 ms timer was at most %lld ms late (%d ticks)\n",
        kEntries, qlonglong(watch.elapsedMs()), qlonglong(watch.worstMs()), watch.ticks());
    // Held up for the listing, the timer would be late by most of the whole time.
    EXPECT_LT(watch.worstMs() * 2, watch.elapsedMs());
}
