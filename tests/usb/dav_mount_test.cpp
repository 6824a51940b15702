// The gio mounter over a runner with scripted outcomes and a clock that moves only by the time the mounter would
// have waited: what it runs, in which order, with which limits, and how each outcome becomes a result.
#include "qt_printers.h"
#include "run_task.h"

#include "usb/platform/dav_mount.h"

#include <gtest/gtest.h>

#include <deque>

namespace tavelo::usb {
namespace {

using namespace std::chrono_literals;
using tavelo::test::runTask;

// Answers each run from the script (in order; a clean exit 0 once used up) and keeps every request. A `hang`
// outcome stands for a program that never ends: the clock moves by the request's limit and the run times out.
class FakeProcessRunner : public ProcessRunner {
public:
    // One scripted answer. When hang is set the outcome given here is ignored and replaced by a
    // time-out.
    struct Step {
        ProcessOutcome outcome;
        bool hang = false;
    };
    std::deque<Step> script;
    QStringList folders; // paths that isFolder confirms
    // Kept whole and in order, so that tests can also check the input and the limit of each run.
    std::vector<ProcessRequest> requests;
    // Simulated time since the start of the test. Pauses and hanging runs add to it and nothing
    // really waits.
    std::chrono::milliseconds clock{0};

    // Joins program and arguments with spaces for easy comparison. The input is not part of it,
    // and an argument with a space in it looks like two.
    QStringList commandLines() const
    {
        QStringList out;
        for (const auto& r : requests)
            out << (QStringList{r.program} + r.arguments).join(QLatin1Char(' '));
        return out;
    }

    QCoro::Task<ProcessOutcome> run(ProcessRequest request) override
    {
        requests.push_back(request);
        const Step step = next();
        // Charges the full limit to the clock, as a real run would have waited that long before
        // giving up.
        if (step.hang)
            clock += request.limit;
        co_return step.outcome;
    }
    // The next scripted step; a hang times out (outside the coroutine: g++ 12 mishandles braced temporaries there).
    Step next()
    {
        // With the script used up each further run succeeds, so a test that expects failures must
        // script one for each run.
        Step step{exitedWith(0)};
        if (!script.empty()) {
            step = script.front();
            script.pop_front();
        }
        if (step.hang)
            step.outcome = ProcessOutcome{ProcessOutcome::Ending::timedOut, -1, {}, QStringLiteral("timed out")};
        return step;
    }
    static ProcessOutcome exitedWith(int code) { return ProcessOutcome{ProcessOutcome::Ending::exited, code, {}, {}}; }

    // Returns at once and just moves the clock, which lets tests check the number and length of
    // the pauses exactly.
    QCoro::Task<void> pause(std::chrono::milliseconds pause) override
    {
        clock += pause;
        co_return;
    }
    QCoro::Task<bool> isFolder(QString path) override { co_return folders.contains(path); }
};

ProcessOutcome exited(int code, QString out = {}, QString err = {})
{
    return {ProcessOutcome::Ending::exited, code, std::move(out), std::move(err)};
}

// The mounter is given the http address and must hand gio the dav one below: only the scheme
// changes, the encoded space stays encoded.
const QString kUrl = QStringLiteral("http://pixel-7.localhost:41234/Tok3nTok3nX/Pixel%207");
const QString kUri = QStringLiteral("dav://pixel-7.localhost:41234/Tok3nTok3nX/Pixel%207");
const DavCredentials kCredentials{QStringLiteral("tavelo"), QStringLiteral("s3cret-password")};
// Built from kUri and exited, and globals of one file are initialised from top to bottom, so it
// must stay below kUri.
const ProcessOutcome kNotMountedYet = exited(2, {}, "gio: " + kUri + ": The specified location is not mounted");

// A new runner and mounter for each case. The runner is shared, so tests can set the script before
// the call and read the requests after it; it must be declared first because the mounter is built
// from it.
struct MountFixture {
    std::shared_ptr<FakeProcessRunner> runner = std::make_shared<FakeProcessRunner>();
    GioDavMount mounter{runner};
};

TEST(GioDavMount, mountPassesCredentialsOnStdinOnlyAndFindsTheFuseFolderOnTheThirdTry)
{
    MountFixture f;
    const QString fuse = QStringLiteral("/run/user/1000/gvfs/dav:host=pixel-7.localhost,port=41234,ssl=false");
    // Without this entry the reported local path would not be confirmed as a folder and the result
    // would be the URI instead.
    f.runner->folders << fuse;
    // One answer for the mount, then three for gio info: two that do not find the mount yet and
    // one that names the local path.
    f.runner->script = {{exited(0)}, {kNotMountedYet}, {kNotMountedYet},
        {exited(0, "display name: Pixel 7\nlocal path: " + fuse + "\nuri: " + kUri + "\n")}};

    const MountResult result = runTask(f.mounter.mount(kUrl, kCredentials));

    ASSERT_TRUE(result.isMounted());
    EXPECT_EQ(result.mountPoint(), fuse);
    EXPECT_EQ(f.runner->commandLines(),
        QStringList({"gio mount " + kUri, "gio info " + kUri, "gio info " + kUri, "gio info " + kUri}));
    // User name and password go in as one line each, in the order gio asks for them.
    EXPECT_EQ(f.runner->requests[0].input, "tavelo\ns3cret-password\n");
    EXPECT_EQ(f.runner->requests[0].limit, 40s);
    EXPECT_EQ(f.runner->requests[1].limit, 20s);
    EXPECT_EQ(f.runner->clock, 2 * 400ms); // two pauses between three tries
    // Arguments can be read by other local processes while a program runs, so the password must
    // not be in those of any request.
    for (const auto& request : f.runner->requests)
        EXPECT_FALSE(request.arguments.join(' ').contains("s3cret")) << request.arguments.join(' ').toStdString();
}

TEST(GioDavMount, mountPointIsTheUriWhenNoFuseFolderExists)
{
    // Two ways to end up without a folder: gio info names no local path, or it names one that
    // isFolder does not confirm, as the fake's list is empty. The mount still counts as a success
    // and the URI stands in for the folder.
    for (const QString& info :
        {QStringLiteral("display name: Pixel 7\n"), QStringLiteral("local path: /run/user/1000/gvfs/gone\n")}) {
        MountFixture f;
        f.runner->script = {{exited(0)}, {exited(0, info)}};
        const MountResult result = runTask(f.mounter.mount(kUrl, kCredentials));
        ASSERT_TRUE(result.isMounted()) << info.toStdString();
        EXPECT_EQ(result.mountPoint(), kUri);
    }
}

TEST(GioDavMount, mountFailuresByKind)
{
    // Contains the full address, so a warning that slipped into the failure text would be caught
    // by the port check at the end of the loop.
    const QString warning = QStringLiteral("(gio:4242): GLib-GIO-WARNING **: 12:00:00.000: some warning about ") + kUri
        + QStringLiteral("\n");
    // From the line "gio: <location>/: HTTP Error: Unauthorized" the prefix and the location are
    // removed and only the message is left. Without any gio line the detail stays unset, not
    // empty. The last column is the time used: only the hanging run costs its limit of 40 seconds.
    const struct {
        const char* what;
        FakeProcessRunner::Step first;
        MountFailure failure;
        std::chrono::milliseconds clock;
    } cases[] = {
        {"a gio error names the location: only the message is kept, warnings dropped",
            {exited(2, {}, warning + "gio: " + kUri + "/: HTTP Error: Unauthorized\n" + warning)},
            {MountFailureKind::gioFailed, QStringLiteral("HTTP Error: Unauthorized")}, 0ms},
        {"the last gio line wins", {exited(2, {}, "gio: " + kUri + ": first\ngio: " + kUri + ": Connection refused\n")},
            {MountFailureKind::gioFailed, QStringLiteral("Connection refused")}, 0ms},
        {"a gio error without a location", {exited(2, {}, "gio: Password dialog cancelled\n")},
            {MountFailureKind::gioFailed, QStringLiteral("Password dialog cancelled")}, 0ms},
        {"no gio line at all", {exited(1, {}, warning)}, {MountFailureKind::gioFailed, std::nullopt}, 0ms},
        {"no gio program", {ProcessOutcome{ProcessOutcome::Ending::notFound, -1, {}, "gio was not found"}},
            {MountFailureKind::gioMissing, std::nullopt}, 0ms},
        {"gio cannot start", {ProcessOutcome{ProcessOutcome::Ending::failedToStart, -1, {}, "Permission denied"}},
            {MountFailureKind::unexpected, QStringLiteral("Permission denied")}, 0ms},
        {"gio hangs", {{}, true}, {MountFailureKind::unexpected, QStringLiteral("timed out")}, 40s},
    };
    for (const auto& c : cases) {
        MountFixture f;
        f.runner->script = {c.first};
        const MountResult result = runTask(f.mounter.mount(kUrl, kCredentials));
        ASSERT_FALSE(result.isMounted()) << c.what;
        EXPECT_EQ(enumName(result.failure().kind), enumName(c.failure.kind)) << c.what;
        EXPECT_EQ(result.failure().detail, c.failure.detail) << c.what;
        // A failed mount must end there, since polling for its folder could only waste time.
        EXPECT_EQ(f.runner->requests.size(), 1u) << c.what << ": no info after a failed mount";
        EXPECT_EQ(f.runner->clock, c.clock) << c.what;
        if (result.failure().detail) {
            // The port is enough to recognise the address, which also holds the token in its path
            // and so must not reach a text shown to the user.
            EXPECT_FALSE(result.failure().detail->contains("41234")) << c.what << ": the URL reached the text";
        }
    }
}

TEST(GioDavMount, gioSaysYesButNoInfoEverFindsTheMount)
{
    MountFixture f;
    // The mount succeeds, then each permitted gio info fails. The success placed after them would
    // turn the result into a mount if the loop ran once too often.
    f.runner->script = {{exited(0)}};
    for (int i = 0; i < GioDavMount::kInfoAttempts; ++i)
        f.runner->script.push_back({kNotMountedYet});
    f.runner->script.push_back({exited(0)}); // would be a 13th try

    const MountResult result = runTask(f.mounter.mount(kUrl, kCredentials));

    ASSERT_FALSE(result.isMounted());
    EXPECT_EQ(result.failure(), (MountFailure{MountFailureKind::finderRefused, std::nullopt}));
    // Written as a number and not through kInfoAttempts, so that changing the constant is noticed
    // here.
    EXPECT_EQ(f.runner->requests.size(), 1u + 12u);
    // Pauses lie only between tries: 12 tries make 11 pauses, 4.4 seconds, with none after the
    // last.
    EXPECT_EQ(f.runner->clock, 11 * 400ms);
}

TEST(GioDavMount, unmountTriesPlainThenForcedThenAsksWhetherItIsStillThere)
{
    const QString point = QStringLiteral("/run/user/1000/gvfs/dav:host=pixel-7.localhost,port=41234,ssl=false");
    const ProcessOutcome refused = exited(2, {}, "gio: file://" + point + ": Unmount refused\n");
    // Failure of both unmounts is not yet a failure of the whole: gio info then decides. A missing
    // folder or an unmounted location counts as done. If info succeeds, the earlier messages
    // matter: "Containing mount not found" means that only a folder is left, whereas "Unmount
    // refused" means still mounted. When gio cannot be run at all nothing is known, so the result
    // is false.
    const struct {
        const char* what;
        QString point;
        std::deque<FakeProcessRunner::Step> script;
        bool result;
        int runs;
    } cases[] = {
        {"the plain unmount works", point, {{exited(0)}}, true, 1},
        {"the forced one works", point, {{refused}, {exited(0)}}, true, 2},
        {"both refuse, the folder is gone (ejected)", point,
            {{refused}, {refused},
                {exited(2, {},
                    "gio: file://" + point + ": Error when getting information for file “" + point
                        + "”: No such file or directory\n")}},
            true, 3},
        {"both refuse, the location is not mounted", kUri, {{refused}, {refused}, {kNotMountedYet}}, true, 3},
        {"the folder lingers, but gio finds no mount for it", point,
            {{exited(2, {}, "gio: file://" + point + ": Containing mount for file " + point + " not found\n")},
                {exited(2, {}, "gio: file://" + point + ": Containing mount for file " + point + " not found\n")},
                {exited(0, "type: directory\n")}},
            true, 3},
        {"both refuse and it is still mounted", point, {{refused}, {refused}, {exited(0, "local path: x\n")}}, false,
            3},
        {"gio is gone", point,
            {{ProcessOutcome{ProcessOutcome::Ending::notFound, -1, {}, {}}},
                {ProcessOutcome{ProcessOutcome::Ending::notFound, -1, {}, {}}},
                {ProcessOutcome{ProcessOutcome::Ending::notFound, -1, {}, {}}}},
            false, 3},
    };
    for (const auto& c : cases) {
        MountFixture f;
        f.runner->script = c.script;
        EXPECT_EQ(runTask(f.mounter.unmount(c.point)), c.result) << c.what;
        // The commands come in one fixed order, and a case that succeeds early runs only the first
        // of them.
        const QStringList expected
            = QStringList({"gio mount -u " + c.point, "gio mount -u -f " + c.point, "gio info " + c.point})
                  .mid(0, c.runs);
        EXPECT_EQ(f.runner->commandLines(), expected) << c.what;
    }
}

TEST(GioDavMount, revealOpensAFolderWithTheOpenerAndAUriWithGio)
{
    // No script is needed, as the fake answers with a clean exit. The form of the mount point
    // picks the program: a path goes to xdg-open, a dav URI to gio.
    MountFixture f;
    runTask(f.mounter.reveal(QStringLiteral("/run/user/1000/gvfs/dav:host=h")));
    runTask(f.mounter.reveal(kUri));
    EXPECT_EQ(f.runner->commandLines(), QStringList({"xdg-open /run/user/1000/gvfs/dav:host=h", "gio open " + kUri}));
}

TEST(QtProcessRunner, writesInputReportsExitAndMissingPrograms)
{
    QtProcessRunner runner;
    // cat ends only when its input is closed, so this would run into the limit if the runner wrote
    // the text but left the pipe open. An exit code other than zero still counts as exited, and
    // the two output streams are kept apart.
    const ProcessOutcome cat = runTask(
        runner.run({.program = "sh", .arguments = {"-c", "cat; echo oops >&2; exit 3"}, .input = "user\npass\n"}));
    EXPECT_TRUE(cat.exited());
    EXPECT_EQ(cat.exitCode, 3);
    EXPECT_EQ(cat.stdout_, "user\npass\n");
    EXPECT_EQ(cat.stderr_, "oops\n");

    // A missing program is an ending of its own, which the mounter relies on to report that gio is
    // missing.
    const ProcessOutcome missing = runTask(runner.run({.program = "tavelo-no-such-program"}));
    EXPECT_EQ(missing.ending, ProcessOutcome::Ending::notFound);

    // The shell expands the variable itself, which shows that the entry reached the child's
    // environment.
    const ProcessOutcome env = runTask(
        runner.run({.program = "sh", .arguments = {"-c", "printf %s \"$LC_ALL\""}, .environment = {"LC_ALL=C.UTF-8"}}));
    EXPECT_EQ(env.stdout_, "C.UTF-8");

    EXPECT_TRUE(runTask(runner.isFolder("/")));
    EXPECT_FALSE(runTask(runner.isFolder("/etc/hostname-no-such-thing")));
}

TEST(QtProcessRunner, killsAProgramThatOutlivesItsLimit)
{
    QtProcessRunner runner;
    // The program would run for 30 seconds, so the limit of 200 ms is what ends it; the outcome
    // must say timed out and not look like a normal exit.
    const ProcessOutcome out = runTask(runner.run({.program = "sleep", .arguments = {"30"}, .limit = 200ms}));
    EXPECT_EQ(out.ending, ProcessOutcome::Ending::timedOut);
}

} // namespace
} // namespace tavelo::usb
