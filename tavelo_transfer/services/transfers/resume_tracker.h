#pragma once

#include "platform/clock.h"
#include "services/transfers/resume_store.h"

#include <qcoro/qcorotask.h>

#include <QFuture>
#include <QObject>
#include <QTimer>

namespace tavelo::lan {

// The resume bookkeeping of one running receive whose offer carried its key. The receiver reports each file
// boundary with save(); the sidecar is rewritten at most once per interval with the latest state, so a
// transfer of thousands of small files does not mean thousands of flushed rewrites. On failure the receiver
// saves and flush()es; on success or a digest mismatch it clear()s, after which nothing is written again.
//
// The receiver also reports each file it has placed and dated under its final name (notePromoted), so that
// a later resume trusts that file only while it is unchanged.
class ResumeTracker final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kSaveIntervalMs = 1000;

    // `promoted`: what an earlier receive of the same files recorded (ResumePrep::promoted).
    ResumeTracker(ResumeStore store, QString resumeKey, QList<ResumeFile> files, const Clock& clock,
        QList<std::optional<PromotedFile>> promoted = {}, QObject* parent = nullptr);
    ~ResumeTracker() override;

    void setSaveIntervalMs(qint64 ms) { _intervalMs = ms; }

    void notePromoted(int index, const PromotedFile& file);
    // Records that files [0, completedFiles) are complete and `partialBytes` of the next one are on disk.
    // Ignored unless completedFiles is inside the list and partialBytes within that file's size.
    void save(int completedFiles, qint64 partialBytes);
    // Writes the latest saved state now, if it is not on disk yet, and waits for every write so far.
    QCoro::Task<void> flush();
    // The receive has ended: writes the latest saved state now; when that write fails (a full disk), the partial
    // files it names and the sidecar go instead, so that nothing stays that no resume could use. Runs on by itself.
    void keepOrDiscard();
    // Deletes the sidecar; later saves are ignored.
    QCoro::Task<void> clear();

    // How many sidecar writes were started (for tests and logs).
    int writesStarted() const { return _writesStarted; }

private:
    void _writePending(bool discardOnFailure = false);

    ResumeStore _store;
    QString _key;
    QList<ResumeFile> _files;
    const Clock& _clock;
    QList<std::optional<PromotedFile>> _promoted;
    qint64 _intervalMs = kSaveIntervalMs;

    std::optional<ResumeState> _pending;
    std::optional<ResumeState> _latest; // the last state saved
    std::optional<qint64> _lastWriteMs;
    QTimer _timer;
    QFuture<void> _lastWrite;
    int _writesStarted = 0;
    bool _cleared = false;
};

} // namespace tavelo::lan
