#pragma once

// The state and rules of the Android explorer page (AndroidExplorerPage.qml): the folder shown and its entries, the
// selection, the details panel, the keys, and the operations on the phone's files with their notices.
//
//   AndroidExplorerController { id: explorer; serial: "R5CT"; name: "Pixel 7"; language: Providers.texts.language }
//   Component.onCompleted: explorer.start()        // ensures the file system, then lists its root
//
// Every path that reaches the file system stays under its root: a name the user types is refused when it holds "/"
// or NUL, is empty, or is "." or "..". A listing that ends after a newer one started is dropped. Work that ends
// after the controller is gone posts nothing, except that a copy still completes its progress notice.

#include "usb/domain/adb_availability.h"
#include "usb/domain/android_file_system.h"
#include "usb/domain/android_fs_entry.h"
#include "widgets/row_list_model.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tavelo::l10n {
class AppLocalizations;
class AppLocalizationsQml;
} // namespace tavelo::l10n

namespace tavelo::usb {

class ThumbnailCache;

// The file system of the phone when it is ready, else why not.
struct ExplorerFileSystem {
    AdbAvailability availability = AdbAvailability::ready;
    std::shared_ptr<AndroidFileSystem> fileSystem;
};

// Whether a name typed for a rename or a new folder names one entry of the folder shown.
bool isAcceptableEntryName(const QString& name);

// The selection after an arrow: the first (forward) or last (backward) row with none selected, else clamped.
int movedSelection(int current, int delta, int count);

// The scroll offset that brings `row` (of height rowHeight) into a view of `viewHeight` scrolled to `offset`.
qreal revealOffset(int row, qreal rowHeight, qreal offset, qreal viewHeight);

// The folder to copy into: the setting itself when its trimmed text is not empty, else `downloads` (the platform's
// Downloads folder) when not empty, else "Downloads" inside `home`, or inside the temporary folder without a home.
QString downloadFolderFor(const QString& setting, const std::optional<QString>& home, const QString& downloads);
// The same with this machine's Downloads folder and the home of HOME, else USERPROFILE (when not empty).
QString downloadFolderFor(const QString& setting);

class AndroidExplorerController : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("app_localizations_qml.h")
    QML_ELEMENT
    Q_PROPERTY(QString serial MEMBER _serial NOTIFY changed)
    Q_PROPERTY(QString name MEMBER _name NOTIFY changed)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)
    // The page's texts (AppLocalizations) in `language`.
    Q_PROPERTY(tavelo::l10n::AppLocalizationsQml* texts READ texts NOTIFY changed)
    Q_PROPERTY(QString downloadSetting MEMBER _downloadSetting NOTIFY changed)
    Q_PROPERTY(QString root READ root NOTIFY changed)
    Q_PROPERTY(QString path READ path NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool unavailable READ unavailable NOTIFY changed)
    Q_PROPERTY(QString unavailableTitle READ unavailableTitle NOTIFY changed)
    Q_PROPERTY(QString unavailableDetail READ unavailableDetail NOTIFY changed)
    Q_PROPERTY(int unavailableTone READ unavailableTone NOTIFY changed)
    // The listing as rows {path, entry} (the entry as an AndroidFsEntry), keyed by path; the crumbs {path, name}.
    Q_PROPERTY(QObject* entries READ entryRows CONSTANT)
    Q_PROPERTY(QObject* crumbs READ crumbRows CONSTANT)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    Q_PROPERTY(QVariant selectedEntry READ selectedEntry NOTIFY changed)
    Q_PROPERTY(bool detailsOpen READ detailsOpen NOTIFY changed)
    Q_PROPERTY(qint64 childCount READ childCount NOTIFY changed)
    Q_PROPERTY(int folderCount READ folderCount NOTIFY changed)
    Q_PROPERTY(int fileCount READ fileCount NOTIFY changed)
    Q_PROPERTY(bool atRoot READ atRoot NOTIFY changed)
    Q_PROPERTY(QObject* thumbnails READ thumbnails NOTIFY changed)
    // The folder tree's visible rows, top to bottom: {path, label, depth, expanded, hasChildren, selected}, keyed
    // by path.
    Q_PROPERTY(QObject* treeRows READ treeRowModel CONSTANT)

public:
    using FileSystemSource = std::function<QCoro::Task<ExplorerFileSystem>()>;

    explicit AndroidExplorerController(QObject* parent = nullptr);
    ~AndroidExplorerController() override;

    // Where the file system comes from; default: the installed phone sessions, by serial and name.
    void setFileSystemSource(FileSystemSource source) { _source = std::move(source); }

    QString language() const;
    void setLanguage(const QString& setting);
    l10n::AppLocalizationsQml* texts() const;
    QString root() const { return _fs ? _fs->root() : QString(); }
    QString path() const { return _path; }
    bool loading() const { return _loading; }
    bool unavailable() const { return _availability.has_value(); }
    QString unavailableTitle() const;
    QString unavailableDetail() const;
    int unavailableTone() const;

    // A list row's second line: a folder's date, a file's size, three spaces and its date.
    Q_INVOKABLE QString rowDetail(const QVariant& entry) const;
    Q_INVOKABLE QString sizeText(qint64 bytes) const;
    // The glyph for a name: the icon of the text after its last "." (a leading one included), else of "".
    Q_INVOKABLE static QString iconFor(const QString& name);
    Q_INVOKABLE static qreal revealOffset(int row, qreal rowHeight, qreal offset, qreal viewHeight)
    {
        return usb::revealOffset(row, rowHeight, offset, viewHeight);
    }
    // The extension for FileTypeIcon.
    Q_INVOKABLE static QString extensionOf(const QString& name);
    // What the row models hold, as lists.
    QVariantList entries() const;
    QVariantList crumbs() const;
    kit::RowListModel* entryRows() { return &_entryRows; }
    kit::RowListModel* crumbRows() { return &_crumbRows; }
    kit::RowListModel* treeRowModel() { return &_treeRows; }
    const QList<AndroidFsEntry>& entryList() const { return _entries; }
    int selectedIndex() const;
    QVariant selectedEntry() const;
    bool detailsOpen() const { return _detailsOpen; }
    qint64 childCount() const;
    int folderCount() const;
    int fileCount() const;
    bool atRoot() const { return !_fs || _path == _fs->root(); }
    QObject* thumbnails() const;
    QVariantList treeRows() const;

    // Asks for the file system, then lists its root (or the folder shown).
    Q_INVOKABLE void start();
    Q_INVOKABLE void retry() { start(); }
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openFolder(const QString& path);
    // A folder opens, a file is copied to the download folder. The operations below take the entry as the page got
    // it from `entries` (or a signal), never a row number: a listing that lands meanwhile cannot make them act on
    // another entry.
    Q_INVOKABLE void activate(const QVariant& entry);
    Q_INVOKABLE void goUp();
    // Selects the row (-1 for none); `openDetails` with a left click, not with a right click.
    Q_INVOKABLE void select(int index, bool openDetails = true);
    Q_INVOKABLE void setDetailsOpen(bool open);
    Q_INVOKABLE void moveSelection(int delta);
    // The page's key handling; true when handled.
    Q_INVOKABLE bool handleKey(int key, int modifiers);
    // Whether a context menu may open now (not within kMenuDebounceMs of the last opening or closing); stamps it.
    Q_INVOKABLE bool stampMenu();
    // A context menu closed, chosen or not: stamps it.
    Q_INVOKABLE void menuClosed() { _menuStamp = _now(); }
    // Selects the entry (-1: the background) for a context menu, without the details or a count.
    Q_INVOKABLE void selectForMenu(int index);
    Q_INVOKABLE void toggleTreeNode(const QString& path);

    Q_INVOKABLE void rename(const QVariant& entry, const QString& newName);
    Q_INVOKABLE void createFolder(const QString& name);
    Q_INVOKABLE void remove(const QVariant& entry);
    Q_INVOKABLE void copyPath(const QVariant& entry);
    Q_INVOKABLE void download(const QVariant& entry);

    static constexpr int kMenuDebounceMs = 300;
    // Injectable for tests: the milliseconds of the menu clock.
    void setClock(std::function<qint64()> clock) { _clock = std::move(clock); }

    // The operations, awaitable (tests); each lists again, whatever its outcome.
    QCoro::Task<void> load(QString path);
    QCoro::Task<void> toggleTree(QString path);
    QCoro::Task<void> loadTreeChildren(QString path);
    QCoro::Task<void> ensureTreePath(QString path);
    bool isExpanded(const QString& path) const { return _expanded.contains(path); }
    // How many times a folder was listed to count it or to learn its subfolders (tests).
    int sideListings() const { return _sideListings; }
    QCoro::Task<bool> renameEntry(AndroidFsEntry entry, QString newName);
    QCoro::Task<bool> makeFolder(QString name);
    QCoro::Task<bool> removeEntry(AndroidFsEntry entry);
    // The copied file's path, none on failure (then nothing is left in the folder).
    QCoro::Task<std::optional<QString>> downloadEntry(AndroidFsEntry entry, QString folder);

Q_SIGNALS:
    void changed();
    // Ask the page (F2, Delete, menu) to confirm or to ask for a name.
    void renameRequested(const QVariant& entry);
    void deleteRequested(const QVariant& entry);
    void newFolderRequested();
    void closeRequested();

private:
    QCoro::Task<void> _start();
    QCoro::Task<void> _countChildren(QString path);
    void _setSelected(std::optional<QString> path);
    qint64 _now() const;
    void _addTreeRows(QVariantList& rows, const QString& path, const QString& label, int depth) const;

    FileSystemSource _source;
    std::shared_ptr<const l10n::AppLocalizations> _texts;
    l10n::AppLocalizationsQml* _qmlTexts; // a child
    std::shared_ptr<AndroidFileSystem> _fs;
    ThumbnailCache* _cache = nullptr;
    QString _serial, _name, _downloadSetting;
    QString _path;
    bool _loading = false;
    std::optional<AdbAvailability> _availability;
    QList<AndroidFsEntry> _entries;
    std::optional<QString> _selected;
    bool _detailsOpen = false;
    bool _detailsDismissed = false;
    QHash<QString, qint64> _childCounts;
    QHash<QString, QList<AndroidFsEntry>> _treeChildren;
    QSet<QString> _expanded;
    int _sideListings = 0;
    int _generation = 0;
    std::function<qint64()> _clock;
    std::optional<qint64> _menuStamp;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    kit::RowListModel _entryRows{{"path", "entry"}, "path", this};
    kit::RowListModel _crumbRows{{"path", "name"}, "path", this};
    kit::RowListModel _treeRows{{"path", "label", "depth", "expanded", "hasChildren", "selected"}, "path", this};
};

} // namespace tavelo::usb
