// The shared-folder server alone: requests come through a fake dispatch on plain loopback connections, and a fake
// says which device a connection belongs to.
#include "fake_clock.h"
#include "lan_test_peer.h"
#include "loopback_pair.h"
#include "memory_preference_store.h"
#include "qt_printers.h"
#include "run_task.h"
#include "services/connections/message_dispatch.h"
#include "services/connections/peer_connection.h"
#include "services/folders/shared_folder_server.h"
#include "services/folders/shared_folders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavelo::lan;
using tavelo::test::kPeer;
using tavelo::test::LoopbackPair;

namespace {

// Calls the server's handlers directly: the fake dispatch keeps what registerHandlers gives it,
// ask invokes the handler for a message's type with one end of a loopback pair, and the answer is
// read from the other end. Whether a request is served depends on the fixture's peerId and paired
// fields, which the server's callbacks read at the time of the call, so a test may change them
// after construction. Completed downloads come back through the history callback. The handlers
// must be registered before the first ask, which the fixture's constructor sees to.
class FakeDispatch final : public MessageDispatch {
public:
    void registerHandler(const QString& type, Handler handler) override { handlers.insert(type, std::move(handler)); }
    void dropConnection(PeerConnection* connection) override { dropped << connection; }
    QHash<QString, Handler> handlers;
    QList<PeerConnection*> dropped;
};

struct FolderServerFixture {
    QTemporaryDir dir;
    tavelo::test::FakeClock clock;
    SharedFolders folders{std::make_shared<tavelo::test::MemoryPreferenceStore>()};
    FakeDispatch dispatch;
    // Empty means that the connection could not be tied to a device.
    std::optional<QString> peerId = kPeer;
    bool paired = true;
    QList<FinishedTransfer> history;
    SharedFolderServer server{folders, dispatch, [this](const QString& id) { return paired && id == kPeer; }, clock,
        [this](FinishedTransfer f) -> QCoro::Task<void> {
            history << f;
            // Makes the lambda a coroutine; without it, the lambda would end without returning the
            // Task it declares.
            co_return;
        },
        [this](const PeerConnection*) { return peerId; }};
    LoopbackPair pair;
    PeerConnection connection{pair.client};

    FolderServerFixture()
    {
        // Creating the nested folder also creates docs, which must exist before a.txt can be
        // opened for writing.
        QDir(dir.path()).mkpath("docs/inner");
        QFile file(dir.path() + "/docs/a.txt");
        file.open(QIODevice::WriteOnly);
        file.write("hello");
        file.close();
        // Lies beside the shared folder, so "../secret.txt" seen from the share names a file that
        // really exists.
        QFile secret(dir.path() + "/secret.txt");
        secret.open(QIODevice::WriteOnly);
        secret.write("no");
        secret.close();
        folders.shareDirectory(dir.path() + "/docs", "Docs", true);
        server.registerHandlers();
    }

    // Sends `message` to the handler of its type and gives the answer line.
    Json ask(const Json& message)
    {
        // For an unregistered type, value() gives a default-constructed handler, so ask may be
        // used only with types the server has registered.
        dispatch.handlers.value(QString::fromStdString(message["type"].get<std::string>()))(&connection, message);
        return pair.nextLine();
    }
};

Json error(const char* message)
{
    return Json{{"type", "error"}, {"message", message}};
}

} // namespace

TEST(SharedFolderServerTest, RegistersEveryFolderMessage)
{
    FolderServerFixture f;
    QStringList types = f.dispatch.handlers.keys();
    // A QHash gives its keys in no fixed order, so they are sorted before the comparison.
    types.sort();
    EXPECT_EQ(types,
        (QStringList{
            "dir_list_request", "download_file", "file_download_request", "file_upload_request", "list_directory"}));
}

TEST(SharedFolderServerTest, OnlyPairedDevicesGetAnAnswer)
{
    for (const bool withCertificate : {false, true}) {
        SCOPED_TRACE(withCertificate);
        FolderServerFixture f;
        if (withCertificate)
            f.paired = false; // a certificate, but not of a paired device
        else
            f.peerId.reset();
        // The file asked for exists, so the refusal can only come from the pairing check. An
        // unknown device and an unpaired one get the same answer.
        for (const char* type : {"dir_list_request", "file_download_request", "file_upload_request"})
            EXPECT_EQ(f.ask(Json{{"type", type}, {"alias", "Docs"}, {"path", "a.txt"}}), error("Not paired")) << type;
        EXPECT_TRUE(f.history.isEmpty());
    }
}

TEST(SharedFolderServerTest, ListsTheSharedFoldersAndWhatIsInThem)
{
    FolderServerFixture f;
    // With alias and path both empty, the answer lists the aliases themselves as entries.
    const Json root = f.ask(Json{{"type", "dir_list_request"}, {"alias", ""}, {"path", ""}});
    EXPECT_EQ(root["type"], "dir_list_response");
    ASSERT_EQ(root["entries"].size(), 1u);
    EXPECT_EQ(root["entries"][0]["name"], "Docs");

    // This request type carries the alias as the first segment of a single path.
    const Json docs = f.ask(Json{{"type", "list_directory"}, {"path", "/Docs"}});
    EXPECT_EQ(docs["type"], "dir_list_response");
    QStringList names;
    for (const Json& e : docs["entries"])
        names << QString::fromStdString(e["name"].get<std::string>());
    names.sort();
    EXPECT_EQ(names, (QStringList{"a.txt", "inner"}));
}

TEST(SharedFolderServerTest, DownloadsStayInsideTheSharedFolder)
{
    struct Case {
        const char* alias;
        const char* path;
        Json answer;
    };
    // The answers are compared whole, so an extra field would fail too. "../secret.txt" exists on
    // disk and yet gives "Access denied", while a name missing inside the share gives "Not found".
    for (Case c :
        {Case{"Docs", "../secret.txt", error("Access denied")}, Case{"Docs", "missing.txt", error("Not found")},
            Case{"Docs", "inner", error("Not found")}, // a folder is not a file
            Case{"Other", "a.txt", error("Not found")},
            Case{"Docs", "a.txt", Json{{"type", "file_data"}, {"size", 5}}}}) {
        SCOPED_TRACE(std::string(c.alias) + "/" + c.path);
        FolderServerFixture f;
        EXPECT_EQ(f.ask(Json{{"type", "file_download_request"}, {"alias", c.alias}, {"path", c.path},
                      {"sender", {{"id", kPeer.toStdString()}, {"name", "Atelier"}}}}),
            c.answer);
        if (c.answer["type"] == "file_data") { // the bytes follow, then the download goes to the history
            ASSERT_TRUE(tavelo::test::pumpUntil([&] { return f.history.size() == 1; }));
            // The header line was already consumed by ask, so what remains is exactly the five
            // bytes that the size announced.
            EXPECT_EQ(f.pair.far->readAll(), "hello");
            EXPECT_EQ(f.history[0].deviceId, kPeer);
        } else {
            EXPECT_TRUE(f.history.isEmpty());
        }
    }
}
