/*
 * Turns frequent reports from one receive into few sidecar writes. A save only replaces the
 * pending state, which is written at once when the interval has passed and otherwise when the
 * timer fires. Each write is queued on the shared resume worker with its own copies, so it can
 * finish after the tracker is gone. Once cleared, the tracker starts no further write.
 */
#include "resume_tracker.h"

#include "services/transfers/resume_io.h"
#include "services/transfers/transfer_paths.h"
#include "tavelo_lan_transfers_log.h"

#include <qcoro/qcorofuture.h>

#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

namespace tavelo::lan {

ResumeTracker::ResumeTracker(ResumeStore store, QString resumeKey, QList<ResumeFile> files, const Clock& clock,
    QList<std::optional<PromotedFile>> promoted, QObject* parent)
    : QObject(parent)
    , _store(std::move(store))
    , _key(std::move(resumeKey))
    , _files(std::move(files))
    , _clock(clock)
    , _promoted(std::move(promoted))
{
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] { _writePending(); });
}

ResumeTracker::~ResumeTracker()
{
    // A receive torn down with a state not yet on disk still leaves it behind for the next offer.
    if (_pending && !_cleared)
        _writePending();
}

void ResumeTracker::notePromoted(int index, const PromotedFile& file)
{
    if (index < 0 || index >= _files.size())
        return;
    // Files skipped so far get empty records, which resolveNow does not accept as complete.
    if (_promoted.size() <= index)
        _promoted.resize(index + 1);
    _promoted[index] = file;
}

void ResumeTracker::save(int completedFiles, qint64 partialBytes)
{
    if (_cleared || completedFiles < 0 || completedFiles >= _files.size() || partialBytes < 0
        || partialBytes > _files.at(completedFiles).size)
        return;
    ResumeState state;
    state.resumeKey = _key;
    state.files = _files;
    state.completedFiles = completedFiles;
    state.partialBytes = partialBytes;
    _latest = state;
    _pending = std::move(state);

    // The first save counts as a full interval and is written at once. With 1000 ms and a write at
    // 5000, a save at 5300 starts the timer with 700; one at 5600 only replaces the pending state,
    // which is written at about 6000.
    const qint64 since = _lastWriteMs ? _clock.nowMs() - *_lastWriteMs : _intervalMs;
    if (since >= _intervalMs || since < 0) {
        _timer.stop();
        _writePending();
    } else if (!_timer.isActive()) {
        _timer.start(int(_intervalMs - since));
    }
}

void ResumeTracker::_writePending(bool discardOnFailure)
{
    if (!_pending || _cleared)
        return;
    ResumeState state = std::move(*_pending);
    // A moved-from optional still holds a value, so it must be reset or the same write would seem
    // pending.
    _pending.reset();
    state.updatedAt = _clock.now().toLocalTime();
    state.promoted = _promoted.mid(0, state.completedFiles);
    _lastWriteMs = _clock.nowMs();
    ++_writesStarted;
    _lastWrite = QtConcurrent::run(&resumeIoPool(), [store = _store, state = std::move(state), discardOnFailure] {
        if (!store.writeNow(state) && discardOnFailure) {
            qCWarning(lcTaveloLanTransfers).noquote()
                << "[Transfer] the resume state could not be written: the partial file is removed";
            store.discardNow(state);
            QDir().rmdir(store.downloadDir() + u'/' + kResumeFolderName); // only when empty
        }
    });
}

void ResumeTracker::keepOrDiscard()
{
    _timer.stop();
    if (!_pending)
        _pending = _latest; // written before, perhaps not whole: written again, to know
    _writePending(true);
}

QCoro::Task<void> ResumeTracker::flush()
{
    _timer.stop();
    _writePending();
    // A copy, since a save during the wait may replace _lastWrite. With one worker, the end of the
    // last write means the earlier ones are done.
    const QFuture<void> last = _lastWrite;
    if (last.isValid())
        co_await last;
}

QCoro::Task<void> ResumeTracker::clear()
{
    // Set before the delete is queued, so no later save or timer can queue a write behind it.
    _cleared = true;
    _timer.stop();
    _pending.reset();
    // Queued behind any write still running, so the sidecar cannot come back.
    QCoro::Task<void> clearing = _store.clear(_key);
    co_await std::move(clearing);
}

} // namespace tavelo::lan
