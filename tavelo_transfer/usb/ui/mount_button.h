#pragma once

// The mount controls of one phone: what MountButton.qml shows for the phone's drive state, and what its buttons
// do. The rules are here; the view only draws a MountButtonController.
//
//   MountButton { serial: model.mountSerial; name: model.deviceName; cableState: model.cableState }
//
// The controller reads the phone's session from the installed AndroidExplorerProviders (keyed by serial and
// name) and follows its state. After the view's first frame, or once the view is first shown when it was hidden at
// that frame, and whenever a poll re-arms it, it runs the session's automatic mount when the view is shown, USB
// features are on and the setting autoMountUsb is on. An unmount that the mounter refuses posts an error notice
// with its reason (the state stays mounted). On every
// ADB poll and every state it hands the phone's polled availability to the session (onPolledAvailability). With no
// providers installed it shows the idle controls and does nothing.

#include "usb_l10n.h"

#include "usb/application/android_explorer_session.h"
#include "usb/domain/cable_device.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tavelo::usb {

class AndroidExplorerProviders;

// The availability that a cable state already explains to the user; none for ready and checking.
std::optional<AdbAvailability> causeOf(CableDeviceState cableState);

// What the controls show, top to bottom.
struct MountButtonLayout {
    bool showMountControls = true; // false in a Flatpak copy: only the explorer button is left
    bool mounted = false; // a status line with the mount point, "Open" and "Unmount"
    QString mountedText;
    bool busy = false; // checking or mounting: the mount button is disabled and shows a progress ring
    // false while the cable state already says why the phone cannot be used (the section explains it): a mount
    // could only end where it started
    bool mountEnabled = true;
    QString mountText; // "Mount in Finder" or "Mounting..."
    QString openText;
    QString unmountText;
    QString explorerText;
    std::optional<UnavailableText> note; // why the phone cannot be used, unless the cable state already says so
    QString failureTitle;
    std::optional<QString> failureText; // why the mount failed
};

MountButtonLayout layoutMountButton(const AndroidExplorerState& state, std::optional<CableDeviceState> cableState,
    bool flatpak, const l10n::AppLocalizations& texts);

class MountButtonController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString serial READ serial WRITE setSerial NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    // The CableDeviceState's index that the surrounding section already explained; -1 for none.
    Q_PROPERTY(int cableState READ cableState WRITE setCableState NOTIFY changed)
    // Whether the view is on screen; the automatic mount and the poll act only then.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY changed)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)

    Q_PROPERTY(QString stage READ stage NOTIFY changed)
    Q_PROPERTY(bool showMountControls READ showMountControls NOTIFY changed)
    Q_PROPERTY(bool mounted READ mounted NOTIFY changed)
    Q_PROPERTY(QString mountedText READ mountedText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool mountEnabled READ mountEnabled NOTIFY changed)
    Q_PROPERTY(QString mountText READ mountText NOTIFY changed)
    Q_PROPERTY(QString openText READ openText NOTIFY changed)
    Q_PROPERTY(QString unmountText READ unmountText NOTIFY changed)
    Q_PROPERTY(QString explorerText READ explorerText NOTIFY changed)
    Q_PROPERTY(bool noteVisible READ noteVisible NOTIFY changed)
    Q_PROPERTY(int noteTone READ noteTone NOTIFY changed)
    Q_PROPERTY(QString noteTitle READ noteTitle NOTIFY changed)
    Q_PROPERTY(QString noteText READ noteText NOTIFY changed)
    Q_PROPERTY(bool failureVisible READ failureVisible NOTIFY changed)
    Q_PROPERTY(QString failureTitle READ failureTitle NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    // The dot of the mounted status line.
    Q_PROPERTY(QColor mountedColor READ mountedColor CONSTANT)

public:
    explicit MountButtonController(QObject* parent = nullptr);
    // With the given providers in place of the installed ones (tests).
    explicit MountButtonController(AndroidExplorerProviders* providers, QObject* parent = nullptr);
    ~MountButtonController() override;

    QString serial() const { return _ref.serial; }
    void setSerial(const QString& serial);
    QString name() const { return _ref.name; }
    void setName(const QString& name);
    int cableState() const { return _cableState ? int(*_cableState) : -1; }
    void setCableState(int state);
    bool shown() const { return _shown; }
    void setShown(bool shown);
    QString language() const;
    void setLanguage(const QString& setting);

    const AndroidExplorerState& state() const { return _state; }
    QString stage() const { return enumName(_state.stage); }
    bool showMountControls() const { return _layout.showMountControls; }
    bool mounted() const { return _layout.mounted; }
    QString mountedText() const { return _layout.mountedText; }
    bool busy() const { return _layout.busy; }
    bool mountEnabled() const { return _layout.mountEnabled; }
    QString mountText() const { return _layout.mountText; }
    QString openText() const { return _layout.openText; }
    QString unmountText() const { return _layout.unmountText; }
    QString explorerText() const { return _layout.explorerText; }
    bool noteVisible() const { return _layout.note.has_value(); }
    int noteTone() const { return _layout.note ? int(_layout.note->tone) : 0; }
    QString noteTitle() const { return _layout.note ? _layout.note->title : QString(); }
    QString noteText() const { return _layout.note ? _layout.note->detail : QString(); }
    bool failureVisible() const { return _layout.failureText.has_value(); }
    QString failureTitle() const { return _layout.failureTitle; }
    QString failureText() const { return _layout.failureText.value_or(QString()); }
    static QColor mountedColor() { return QColor::fromRgba(0xFF10B981); }

    Q_INVOKABLE void mount();
    Q_INVOKABLE void unmount();
    Q_INVOKABLE void reveal();
    // Asks the screens to open this phone's explorer page.
    Q_INVOKABLE void openExplorer();
    // Whether the root's host opens the explorer pages (else the view opens its own).
    Q_INVOKABLE bool explorerHosted() const;
    // Called by the view once, after its first frame: the automatic mount.
    Q_INVOKABLE void firstFrameShown();

Q_SIGNALS:
    void changed();

private:
    void _bind();
    void _onState();
    void _syncWithPoll();
    void _maybeAutoMount();
    void _relayout();
    AndroidExplorerSession* _session() const;

    QPointer<AndroidExplorerProviders> _providers;
    AndroidDeviceRef _ref;
    std::optional<CableDeviceState> _cableState;
    bool _shown = false;
    bool _firstFrameSeen = false;
    bool _autoMountTried = false; // the automatic mount was asked for while shown
    std::shared_ptr<const l10n::AppLocalizations> _texts;
    QPointer<AndroidExplorerSession> _bound;
    QList<QMetaObject::Connection> _connections;
    AndroidExplorerState _state;
    MountButtonLayout _layout;
};

} // namespace tavelo::usb
