/*
 * Checks how an interrupted receive is stored on disk and picked up again, using real files in a
 * temporary folder. The fixture's interrupt leaves finished files, one partial file and a sidecar;
 * resolveOffset then turns them into a byte offset, or 0, and prepare turns an offset into a file
 * index, a position and a running digest. The tracker tests produce the same state through save,
 * notePromoted and flush, with a clock that moves only when told to. Other tests cover the key,
 * path cleaning, sidecar parsing and the sweep of old sidecars.
 */
#include "fake_clock.h"
#include "platform/openssl_util.h"
#include "run_task.h"
#include "services/transfers/resume_store.h"
#include "services/transfers/resume_tracker.h"
#include "services/transfers/transfer_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace tavelo::lan;
using tavelo::sha256Hex;
using tavelo::test::FakeClock;
using tavelo::test::runTask;

namespace {

// ASSERT_TRUE requires a void function and, on failure, leaves only this helper; the calling test
// carries on. The file is closed on return, so the bytes can be read back at once.
void writeBytes(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(data);
}

QByteArray content(int size, char fill)
{
    return QByteArray(size, fill);
}

// A download folder and three offered files of 10, 20 and 30 bytes.
struct ResumeFixture {
    // Must come before store, which is built from its path. The folder is removed with the
    // fixture.
    QTemporaryDir dir;
    ResumeStore store{dir.path()};
    QList<QByteArray> data{content(10, 'a'), content(20, 'b'), content(30, 'c')};
    QList<FileEntry> entries;
    QString key;

    ResumeFixture()
    {
        const QStringList names{"photos/one.jpg", "photos/two.jpg", "three.bin"};
        for (int i = 0; i < 3; ++i)
            entries.append(FileEntry{.relativePath = names[i], .size = data[i].size(), .sha256 = sha256Hex(data[i])});
        key = ResumeStore::keyForFiles(ResumeStore::filesFor(entries));
    }
    // Uses the offered name as it is, which works because the fixture's names are already clean
    // relative paths.
    QString finalPath(int i) const { return dir.filePath(entries[i].relativePath); }
    QString partialPath(int i) const { return store.partialPathFor(sanitizeRelativePath(entries[i].relativePath)); }

    // What a receive that broke off leaves: `complete` files placed under their final names (and recorded
    // as such), `partial` bytes of the next one in its partial file, and the sidecar.
    ResumeState interrupt(int complete, int partial)
    {
        // For example, interrupt(1, 4) leaves photos/one.jpg whole with 10 bytes and 4 bytes of
        // photos/two.jpg, which is offset 14 in the stream of all files.
        ResumeState s{.resumeKey = key,
            .files = ResumeStore::filesFor(entries),
            .completedFiles = complete,
            .partialBytes = partial,
            .updatedAt = QDateTime::currentDateTime()};
        for (int i = 0; i < complete; ++i) {
            writeBytes(finalPath(i), data[i]);
            // The file has to be written first, because the record describes what is on disk.
            s.promoted.append(store.describePromoted(finalPath(i)));
        }
        // With complete at 3 there is no next file, so partial must then be 0 or data[complete]
        // would run past the list.
        if (partial > 0)
            writeBytes(partialPath(complete), data[complete].left(partial));
        store.writeNow(s);
        return s;
    }
    bool sidecarExists() const { return QFile::exists(store.sidecarPath(key)); }
};

} // namespace

TEST(ResumeKey, StableAcrossOrderAndSensitiveToEveryField)
{
    const ResumeFile a{"a.txt", 5, "aa"};
    const ResumeFile b{"b.txt", 3, "bb"};
    // The fixed value pins the way keys are computed. Sidecars are located by key, so a changed
    // computation would leave existing ones unfound.
    EXPECT_EQ(ResumeStore::keyForFiles({b, a}), "20475eacaefdfc616c97387a44977aeb");
    EXPECT_EQ(ResumeStore::keyForFiles({a, b}), ResumeStore::keyForFiles({b, a}));
    for (const ResumeFile& changed :
        {ResumeFile{"A.txt", 5, "aa"}, ResumeFile{"a.txt", 6, "aa"}, ResumeFile{"a.txt", 5, "ab"}})
        EXPECT_NE(ResumeStore::keyForFiles({changed, b}), ResumeStore::keyForFiles({a, b}));
}

TEST(TransferPaths, SanitiseAndReservedNames)
{
    struct Case {
        const char* path;
        const char* sanitised;
        bool reserved;
    };
    // Cleaning drops empty, "." and ".." segments and turns backslashes into slashes; ".." does
    // not remove the segment before it, so x/../.tavelo-resume/k.json keeps its x. The resume
    // folder's name is reserved as a whole segment, and .tavelopart only at the end of a segment,
    // at whatever depth they occur.
    for (const Case& c : std::vector<Case>{
             {"../../etc/x", "etc/x", false},
             {"/", "unnamed_file", false},
             {"a\\b/./c", "a/b/c", false},
             {".tavelo-resume/0123.json", ".tavelo-resume/0123.json", true},
             {"x/../.tavelo-resume/k.json", "x/.tavelo-resume/k.json", true},
             {"report.docx.tavelopart", "report.docx.tavelopart", true},
             {"dir.tavelopart/inner.txt", "dir.tavelopart/inner.txt", true},
             {"notes.tavelopart.txt", "notes.tavelopart.txt", false},
             {".tavelo-resumes/x", ".tavelo-resumes/x", false},
         }) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(sanitizeRelativePath(c.path), c.sanitised);
        EXPECT_EQ(isReservedRelativePath(c.path), c.reserved);
    }
}

// Each row edits one key of a valid sidecar and says whether it still reads.
TEST(ResumeState, ReadingRules)
{
    // Two files of 10 and 20 bytes with one complete, so partialBytes counts into the second: 20
    // still reads and 21 does not. completedFiles may reach 2, the number of files, and the 5
    // partial bytes are then accepted although no next file exists.
    const Json valid = Json::parse(R"({"resumeKey":"k","files":[{"relativePath":"a","size":10,"sha256":"x"},
        {"relativePath":"b","size":20}],"completedFiles":1,"partialBytes":5,"updatedAt":"2025-03-01T14:05:09.123"})");
    struct Case {
        const char* key;
        Json value;
        bool reads;
    };
    // Marks a key to be erased, since null would itself be a value to store.
    const Json removed = Json(Json::value_t::discarded);
    for (const Case& c : std::vector<Case>{
             {"resumeKey", "", false},
             {"resumeKey", 3, false},
             {"files", Json::array({1, "x"}), false},
             {"files", Json::array({1, Json{{"size", 4.9}}}), true}, // non-objects skipped, lenient fields
             {"files", Json::array({Json{{"size", "4"}}}), false},
             {"completedFiles", 2, true},
             {"completedFiles", 3, false},
             {"completedFiles", -1, false},
             {"completedFiles", 1.7, true},
             {"completedFiles", "1", false},
             {"completedFiles", removed, true},
             {"partialBytes", 20, true},
             {"partialBytes", 21, false},
             {"partialBytes", -1, false},
             {"updatedAt", "not a date", true},
         }) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.dump());
        Json j = valid;
        if (c.value.is_discarded())
            j.erase(c.key);
        else
            j[c.key] = c.value;
        EXPECT_EQ(ResumeState::fromJson(j).has_value(), c.reads);
    }
    // The smallest sidecar that reads: a key and one empty file object. Fields left out fall back
    // to empty text, 0 and the epoch.
    const auto s = ResumeState::fromJson(Json{{"resumeKey", "k"}, {"files", Json::array({Json::object()})}});
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->files[0], (ResumeFile{"", 0, ""}));
    EXPECT_EQ(s->updatedAt.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(ResumeState::fromJson(Json::array()), std::nullopt);
}

TEST(ResumeStore, ResolvesAnIntactStateAndKeepsIt)
{
    ResumeFixture f;
    f.interrupt(1, 4);
    // File 0 counts with its full 10 bytes plus 4 from the partial file. Resolving only reads an
    // intact state, so the same offer could be resolved again.
    EXPECT_EQ(runTask(f.store.resolveOffset(f.key, f.entries)), 10 + 4);
    EXPECT_TRUE(f.sidecarExists());
    EXPECT_TRUE(QFile::exists(f.partialPath(1)));
}

// A state that cannot be continued resolves to 0, and its partial files and sidecar are discarded; an offer
// that does not carry the files' own key touches nothing.
TEST(ResumeStore, StatesThatCannotBeContinued)
{
    struct Case {
        const char* name;
        int complete, partial;
        // Runs once the interrupted state is on disk, and may alter the files, the sidecar, the
        // offered entries or the key.
        std::function<void(ResumeFixture&, ResumeState&)> spoil;
        bool discarded = true;
    };
    // The reordered offer still has the same key, because keys ignore order. Its first 14 bytes
    // would now come from three.bin, though, so continuing at 14 would join the wrong data.
    const std::vector<Case> cases{
        {"a complete file changed size", 2, 5,
            [](ResumeFixture& f, ResumeState&) { writeBytes(f.finalPath(1), content(21, 'b')); }},
        {"a complete file changed in place, same size", 1, 4,
            [](ResumeFixture& f, ResumeState&) {
                QFile file(f.finalPath(0));
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                // Overwrites the first byte, so the file stays 10 bytes long and a size check
                // alone would miss the change.
                file.write("z");
                file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
            }},
        {"planted: complete files were never placed by a receive", 1, 4,
            [](ResumeFixture& f, ResumeState& s) {
                // The files on disk keep their right size and content; only the missing promoted
                // records tell this state from a real one.
                s.promoted.clear();
                f.store.writeNow(s);
            }},
        {"partial file one byte longer", 1, 4,
            [](ResumeFixture& f, ResumeState&) { writeBytes(f.partialPath(1), content(5, 'b')); }},
        {"partial file missing", 0, 4, [](ResumeFixture& f, ResumeState&) { QFile::remove(f.partialPath(0)); }},
        {"nothing done yet", 0, 0, [](ResumeFixture&, ResumeState&) {}},
        {"same files offered in another order", 1, 4,
            [](ResumeFixture& f, ResumeState&) { std::swap(f.entries[0], f.entries[2]); }},
        {"offer carries another key", 1, 4, [](ResumeFixture& f, ResumeState&) { f.key = QString(32, u'0'); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResumeFixture f;
        ResumeState state = f.interrupt(c.complete, c.partial);
        // Taken before spoil, because the last row replaces f.key and would otherwise point this
        // check at a different sidecar.
        const QString sidecar = f.store.sidecarPath(f.key);
        c.spoil(f, state);
        EXPECT_EQ(runTask(f.store.resolveOffset(f.key, f.entries)), 0);
        EXPECT_EQ(QFile::exists(sidecar), !c.discarded);
        if (c.partial > 0 && c.discarded) {
            // Looks the name up in the saved state, which keeps the order of the interrupted
            // receive even when a row reorders f.entries.
            const QString partial = f.store.partialPathFor(sanitizeRelativePath(state.files[c.complete].relativePath));
            EXPECT_FALSE(QFile::exists(partial));
        }
    }
}

TEST(ResumeStore, PrepareContinuesTheDigestOfTheNextFile)
{
    ResumeFixture f;
    f.interrupt(2, 12);
    // Offset 42 lies past the first two files (30 bytes) and 12 bytes into the third.
    const ResumePrep prep = runTask(f.store.prepare(f.entries, 10 + 20 + 12));
    EXPECT_EQ(prep.completedFiles, 2);
    EXPECT_EQ(prep.offsetInFile, 12);
    EXPECT_EQ(prep.position(f.entries), 42);
    EXPECT_EQ(prep.promoted.size(), 2);
    ASSERT_TRUE(prep.hashState);
    EXPECT_EQ(prep.expectedSha256, f.entries[2].sha256);
    // The state has already taken in the 12 bytes of the partial file, so adding the other 18 must
    // give the digest of the whole file.
    prep.hashState->update(f.data[2].mid(12));
    EXPECT_EQ(prep.hashState->finishHex(), f.entries[2].sha256);

    // An offset at the very end, or beyond what the partial file holds, starts from 0.
    for (qint64 offset : {qint64(60), qint64(10 + 20 + 13)}) {
        const ResumePrep restart = runTask(f.store.prepare(f.entries, offset));
        // The two finished files are not counted either: a restart begins again at the first file.
        EXPECT_EQ(restart.completedFiles, 0);
        EXPECT_EQ(restart.offsetInFile, 0);
        EXPECT_FALSE(restart.hashState);
    }
    // A file boundary needs no re-hash.
    const ResumePrep boundary = runTask(f.store.prepare(f.entries, 10));
    // Offset 10 ends exactly after the first file. It is honoured even though the sidecar records
    // more progress, namely 42 bytes.
    EXPECT_EQ(boundary.completedFiles, 1);
    EXPECT_EQ(boundary.offsetInFile, 0);
    EXPECT_FALSE(boundary.hashState);
}

TEST(ResumeStore, SweepRemovesStaleAndUnreadableSidecars)
{
    ResumeFixture f;
    const QDateTime now = QDateTime::currentDateTime();
    ResumeState old = f.interrupt(0, 4);
    // The age comes from updatedAt inside the sidecar, not from the file's own time: this one is
    // rewritten just now and must still go. Eight days is too old, while six days below is kept.
    old.updatedAt = now.addDays(-8);
    f.store.writeNow(old);

    ResumeState recent = old;
    recent.resumeKey = QString(32, u'1');
    // A different file name, so the partial file of photos/one.jpg belongs to the old state alone.
    recent.files = {ResumeFile{"other.bin", 9, ""}};
    recent.partialBytes = 0;
    recent.updatedAt = now.addDays(-6);
    f.store.writeNow(recent);

    const QString folder = f.dir.filePath(kResumeFolderName);
    writeBytes(folder + "/garbage.json", "{not json");
    writeBytes(folder + "/notes.txt", "keep me");

    // Counts the old sidecar and garbage.json. The partial file removed along with the old sidecar
    // is not counted, and notes.txt is left alone because it is no sidecar.
    EXPECT_EQ(runTask(f.store.sweepStale(now)), 2);
    EXPECT_FALSE(f.sidecarExists());
    EXPECT_FALSE(QFile::exists(f.partialPath(0)));
    EXPECT_TRUE(QFile::exists(f.store.sidecarPath(recent.resumeKey)));
    EXPECT_FALSE(QFile::exists(folder + "/garbage.json"));
    EXPECT_TRUE(QFile::exists(folder + "/notes.txt"));
    EXPECT_EQ(ResumeStore(f.dir.filePath("nowhere")).sweepStaleNow(now), 0);
}

// Thousands of small files must not mean thousands of flushed rewrites of the sidecar.
TEST(ResumeTracker, CoalescesSavesAndNeverWritesAfterClear)
{
    ResumeFixture f;
    FakeClock clock; // stands still: every save after the first falls inside one interval
    QList<ResumeFile> many;
    for (int i = 0; i < 10'000; ++i)
        many.append(ResumeFile{QStringLiteral("f%1").arg(i), 1, ""});
    const QString key = ResumeStore::keyForFiles(many);
    ResumeTracker tracker(f.store, key, many, clock);
    for (int i = 0; i < 10'000; ++i)
        tracker.save(i, 0);
    // The first save starts a write at once; the other 9,999 only replace the position waiting to
    // be written.
    EXPECT_EQ(tracker.writesStarted(), 1);
    // Writes that waiting position, which is the second write and holds the last save, 9,999
    // complete files.
    runTask(tracker.flush());
    EXPECT_EQ(tracker.writesStarted(), 2);
    const auto written = f.store.readNow(key);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->completedFiles, 9'999);

    tracker.save(5, 2); // ignored: beyond the size of file 5
    runTask(tracker.flush());
    // The refused save left nothing waiting, so the flush has no reason to write.
    EXPECT_EQ(tracker.writesStarted(), 2);

    // With a full interval gone by, the next save may write at once, so clear must leave no
    // sidecar even right after such a save.
    clock.advanceMs(ResumeTracker::kSaveIntervalMs);
    tracker.save(3, 0);
    runTask(tracker.clear());
    // Once cleared, the tracker ignores saves; otherwise this one would bring back the sidecar
    // that clear removed.
    tracker.save(4, 0);
    runTask(tracker.flush());
    EXPECT_FALSE(QFile::exists(f.store.sidecarPath(key)));
}

TEST(ResumeTracker, RecordsPromotedFilesForTheNextResume)
{
    ResumeFixture f;
    FakeClock clock;
    ResumeTracker tracker(f.store, f.key, ResumeStore::filesFor(f.entries), clock);
    writeBytes(f.finalPath(0), f.data[0]);
    // Without this record the finished file would look planted and the offset would resolve to 0.
    tracker.notePromoted(0, *f.store.describePromoted(f.finalPath(0)));
    writeBytes(f.partialPath(1), f.data[1].left(7));
    tracker.save(1, 7);
    // Needed before resolving, since resolveOffset reads the sidecar from disk. The result is 10
    // bytes of the first file plus 7 of the second.
    runTask(tracker.flush());
    EXPECT_EQ(runTask(f.store.resolveOffset(f.key, f.entries)), 17);
    // A path that leads out of the download folder gets no record.
    EXPECT_FALSE(f.store.describePromoted(f.dir.filePath("../outside")).has_value());
}
