// The client side of shared folders alone: its connection comes from a fake connector over plain loopback, the
// rest of the engine is a handful of fakes.
#include "fake_clock.h"
#include "loopback_pair.h"
#include "qt_printers.h"
#include "run_task.h"
#include "services/folders/remote_folder_client.h"
#include "services/records/errors.h"

#include <gtest/gtest.h>

using namespace tavelo::lan;
using tavelo::test::LoopbackConnector;
using tavelo::test::loopbackDevice;

namespace {

// Runs the client's listing coroutine against a peer that the test plays by hand: runListing
// starts the request, the test reads and answers it on the far end of a loopback pair, and
// pumpUntil turns the event loop until the outcome lands in a Listing. Discovery and pairing are
// answered from plain fields of the fixture, so both can be set up without an engine. A listing
// ends with either entries or an error text, and the done flag is set in both cases.
struct ClientFixture {
    tavelo::test::FakeClock clock;
    LoopbackConnector connections;
    // "gone" is paired but not discovered, while "stranger" is discovered but not paired, so the
    // two lookups can be told apart.
    QStringList paired{"peer", "gone"};
    QHash<QString, DeviceInfo> discovered{
        {"peer", loopbackDevice("peer", "Atelier")}, {"stranger", loopbackDevice("stranger", "X")}};
    // Declared after the fields its callbacks read, so that it is destroyed before them.
    RemoteFolderClient client{RemoteFolderClient::Ports{
                                  .connector = connections.connector(),
                                  .localDevice = [] { return loopbackDevice("self", "Bureau"); },
                                  .isPaired = [this](const QString& id) { return paired.contains(id); },
                                  .discoveredDevice = [this](const QString& id) -> std::optional<DeviceInfo> {
                                      if (!discovered.contains(id))
                                          return std::nullopt;
                                      return discovered.value(id);
                                  },
                                  .addHistoryRecord = [](FinishedTransfer) -> QCoro::Task<void> { co_return; },
                              },
        clock};
};

struct Listing {
    bool done = false;
    QList<RemoteDirEntry> entries;
    QString error;
};

// The id and path are taken by value so that the coroutine frame owns them across suspensions. The
// client and the Listing are held by reference and must outlive the running task.
QCoro::Task<void> runListing(RemoteFolderClient& client, QString deviceId, QString path, Listing& out)
{
    try {
        out.entries = co_await client.listRemoteDirectory(deviceId, path);
    } catch (const LanError& e) {
        out.error = e.displayText();
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
    }
    // Reached after a success and after either handled exception, so a waiting test cannot hang on
    // a failure.
    out.done = true;
}

Json entry(const char* name, bool isDir)
{
    return Json{{"name", name}, {"isDir", isDir}, {"size", 3}, {"modified", "2026-01-02T03:04:05.000"}};
}

} // namespace

TEST(RemoteFolderClientTest, ListsAPeersFolderAndLeavesOutUnsafeNames)
{
    ClientFixture f;
    Listing out;
    // The call comes back as soon as the coroutine waits for the peer, which lets the test read
    // the request and answer it.
    auto running = runListing(f.client, "peer", "/Photos/2025/", out);

    const Json request = f.connections.pair.nextLine();
    ASSERT_TRUE(request.is_object());
    EXPECT_EQ(request["type"], "dir_list_request");
    // The first path segment becomes the alias and the rest the path: "/Photos/2025/" gives
    // "Photos" and "2025", without the outer slashes.
    EXPECT_EQ(request["alias"], "Photos");
    EXPECT_EQ(request["path"], "2025");
    EXPECT_EQ(request["sender"]["id"], "self");
    EXPECT_EQ(f.connections.attempts, QStringList{"peer"});
    EXPECT_FALSE(f.connections.anonymous);
    EXPECT_TRUE(f.connections.pinCheck);

    f.connections.pair.send({{"type", "dir_list_response"},
        {"entries", Json::array({entry("a.jpg", false), entry("..", true), entry("b", true)})}});
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return out.done; }));
    EXPECT_EQ(out.error, "");
    // Three entries were sent; ".." is dropped and the other two keep their order.
    ASSERT_EQ(out.entries.size(), 2);
    EXPECT_EQ(out.entries[0].name, "a.jpg");
    EXPECT_EQ(out.entries[1].name, "b");
    EXPECT_TRUE(out.entries[1].isDir);
}

TEST(RemoteFolderClientTest, ListingFailures)
{
    struct Case {
        const char* name;
        QString deviceId;
        bool refuse = false;
        Json answer = nullptr; // null: no answer; discarded: the peer closes
        QString error;
    };
    const Json closes(Json::value_t::discarded);
    for (const Case& c : {
             // "nobody" is neither discovered nor paired, and the expected text shows that the
             // discovery lookup decides first.
             Case{"not discovered", "nobody", false, nullptr, "Exception: Device not found"},
             Case{"not paired", "stranger", false, nullptr, "Bad state: Device stranger is not paired"},
             Case{"refused", "peer", true, nullptr, "Connection refused"},
             Case{"error answer", "peer", false, Json{{"type", "error"}, {"message", "Not shared"}},
                 "Exception: Not shared"},
             Case{"not a listing", "peer", false, Json{{"type", "dir_list_response"}, {"entries", 3}},
                 "Exception: Failed to parse directory listing"},
             Case{"closed", "peer", false, closes, "Exception: Connection closed before receiving directory listing"},
         }) {
        SCOPED_TRACE(c.name);
        ClientFixture f;
        f.connections.refuse = c.refuse;
        Listing out;
        auto running = runListing(f.client, c.deviceId, "Photos", out);
        // The cases with a null answer fail before a request is written, so there is no line to
        // read for them.
        if (!c.answer.is_null()) {
            ASSERT_TRUE(f.connections.pair.nextLine().is_object());
            // A discarded value is not null, so it gets past the check above and selects closing
            // the far end instead of sending.
            if (c.answer.is_discarded())
                f.connections.pair.far.reset();
            else
                f.connections.pair.send(c.answer);
        }
        ASSERT_TRUE(tavelo::test::pumpUntil([&] { return out.done; }));
        EXPECT_EQ(out.error, c.error);
        EXPECT_TRUE(out.entries.isEmpty());
    }
}
