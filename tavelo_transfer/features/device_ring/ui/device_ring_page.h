#pragma once

// The device ring page's controller (`DeviceRingPage` of Tavelo.DeviceRing): one per opening of the page. It reads
// the long-lived holders (the ring's notifier as Providers.ring, the view options, the ring's transfers and the
// cable-only phones installed with DeviceRingViews::install), keeps the page's own state (pan and zoom, this
// computer's panel, the selected phone) and hands the QML plain values: the toolbar's texts, the nodes with their
// places in the viewport, the panel to show. The ring itself is drawn by the DeviceRingItem given as `ringItem`.
//
//   DeviceRingPage { id: page; width: canvas.width; height: canvas.height; ringItem: ring }
//   Repeater { model: page.devices; DeviceNodeWidget { x: modelData.x - 60; y: modelData.y - 40 } }
//
// Nodes are placed in viewport coordinates (the view matrix applied to their canvas positions) and are never
// scaled, so they keep their size on screen; the painter draws in viewport space with the same matrix.

#include "features/device_ring/device_ring_painter.h"
#include "features/device_ring/device_ring_view.h"
#include "widgets/row_list_model.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTransform>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace tavelo::shell {
class VisibleMotion;
} // namespace tavelo::shell

namespace tavelo::ring {

class CableOnlyDevicesHolder;
class DeviceRingItem;
class DeviceRingNotifier;
class RingTransfersHolder;
class RingViewOptionsNotifier;

// The ring's long-lived holders for the page, as the QML singleton `DeviceRingViews`. The application (or a test)
// installs them before the page loads; the ring's notifier itself is Providers.ring.
//   DeviceRingViews::install({.options = &options, .transfers = &transfers, .cables = &cables});
class DeviceRingViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    struct Parts {
        RingViewOptionsNotifier* options = nullptr;
        RingTransfersHolder* transfers = nullptr;
        CableOnlyDevicesHolder* cables = nullptr; // none: no cable phones, no USB badges
    };
    using QObject::QObject;

    static void install(const Parts& parts);
    static Parts installed();
    static DeviceRingViews* create(QQmlEngine*, QJSEngine*);

    // Opens the add-by-address dialog over the context's window; it goes when closed. Gives the dialog.
    Q_INVOKABLE QObject* showAddByAddressDialog(QQuickItem* context);
};

class DeviceRingPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The viewport (the canvas area) in pixels.
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY layoutChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY layoutChanged)
    // The painted ring; the page keeps its input up to date.
    Q_PROPERTY(QQuickItem* ringItem READ ringItem WRITE setRingItem NOTIFY ringItemChanged)
    // The animations' values: the ring's scan phase and the flow phase (below 0 while the flow stands).
    Q_PROPERTY(double ringPhase READ ringPhase WRITE setRingPhase NOTIFY phasesChanged)
    Q_PROPERTY(double flowPhase READ flowPhase WRITE setFlowPhase NOTIFY phasesChanged)

    Q_PROPERTY(double zoom READ zoom NOTIFY viewChanged)
    Q_PROPERTY(QPointF pan READ pan NOTIFY viewChanged)
    Q_PROPERTY(QString zoomLabel READ zoomLabelText NOTIFY viewChanged)

    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(bool statusBusy READ statusBusy NOTIFY stateChanged)
    // Invalid for the secondary text colour.
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY stateChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY stateChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY stateChanged)
    Q_PROPERTY(bool showGrid READ showGrid NOTIFY optionsChanged)
    Q_PROPERTY(bool showUnpaired READ showUnpaired NOTIFY optionsChanged)
    Q_PROPERTY(QColor gridColor READ gridColor NOTIFY paletteChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY paletteChanged)
    Q_PROPERTY(QColor primaryColor READ primaryColor WRITE setPrimaryColor NOTIFY paletteChanged)

    // The nodes, as list models keyed by id: id, name, type, os, status (effective), progress (-1: none), percent,
    // cableAttached, selected, x, y (the node's centre in the viewport).
    Q_PROPERTY(QObject* devices READ devices CONSTANT)
    // The phones: id, name, stateLabel, ready, selected, x, y.
    Q_PROPERTY(QObject* cables READ cables CONSTANT)
    Q_PROPERTY(QPointF centre READ centre NOTIFY nodesChanged)
    Q_PROPERTY(QString localName READ localName NOTIFY stateChanged)
    Q_PROPERTY(bool localPanelOpen READ localPanelOpen NOTIFY selectionChanged)
    // "" while there are devices or phones, else "Looking for devices" or "No devices nearby".
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY stateChanged)

    // The panel: "device", "cable", "local" or "" (none), with the selected device's or phone's id.
    Q_PROPERTY(QString panelKind READ panelKind NOTIFY selectionChanged)
    Q_PROPERTY(QString deviceId READ deviceId NOTIFY selectionChanged)
    Q_PROPERTY(QString cableId READ cableId NOTIFY selectionChanged)
    // The selected device's or phone's name (the fallback panel's title and the drop card's text).
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSelectedDevice READ hasSelectedDevice NOTIFY selectionChanged)

    // The identity service's notice for the banner (an IdentityNoticeSource), null without a service.
    Q_PROPERTY(QObject* identityNotices READ identityNotices CONSTANT)

    // Whether the flow dots should run (motion allowed and something moves).
    Q_PROPERTY(bool flowRunning READ flowRunning NOTIFY motionChanged)

public:
    explicit DeviceRingPage(QObject* parent = nullptr);
    ~DeviceRingPage() override;

    double width() const { return _size.width(); }
    void setWidth(double w);
    double height() const { return _size.height(); }
    void setHeight(double h);
    QQuickItem* ringItem() const;
    void setRingItem(QQuickItem* item);
    double ringPhase() const { return _ringPhase; }
    void setRingPhase(double phase);
    double flowPhase() const { return _flowPhase; }
    void setFlowPhase(double phase);

    double zoom() const { return _view.m11(); }
    QPointF pan() const { return {_view.dx(), _view.dy()}; }
    const QTransform& view() const { return _view; }
    QString zoomLabelText() const { return zoomLabel(zoom()); }

    QString statusText() const;
    bool statusBusy() const;
    QColor statusColor() const;
    QString countText() const;
    bool scanning() const;
    bool showGrid() const;
    bool showUnpaired() const;
    QColor gridColor() const;
    bool dark() const { return _dark; }
    void setDark(bool dark);
    QColor primaryColor() const { return _primary; }
    void setPrimaryColor(const QColor& color);

    kit::RowListModel* devices() { return &_deviceNodes; }
    kit::RowListModel* cables() { return &_cableNodes; }
    QPointF centre() const;
    QString localName() const;
    bool localPanelOpen() const { return _selection.localPanelOpen; }
    QString emptyText() const;

    QString panelKind() const;
    QString deviceId() const;
    QString cableId() const;
    QString selectedName() const;
    bool hasSelectedDevice() const;
    RingPanel panel() const;
    const RingSelection& selection() const { return _selection; }

    bool flowRunning() const { return _flowRunning; }
    QObject* identityNotices() const { return _identityNotices; }
    // The scene the ring item is given now.
    RingSceneInput sceneInput() const;

    // Starts discovery: called after the page's first frame, at every opening.
    Q_INVOKABLE void opened();
    // Follows the window's and the desktop's motion state (null: always allowed).
    Q_INVOKABLE void followWindow(QQuickWindow* window);

    Q_INVOKABLE void tapDevice(const QString& id);
    Q_INVOKABLE void tapCable(const QString& id);
    Q_INVOKABLE void tapCentre();
    // The panel's close: clears what it shows.
    Q_INVOKABLE void closePanel();

    // A wheel event at a viewport point; true when it zoomed.
    Q_INVOKABLE bool wheel(QPointF position, QPointF angleDelta, QPointF pixelDelta);
    Q_INVOKABLE void panBy(QPointF delta);
    // A pinch step: the scale multiplied by `factor` about a viewport point, within 0.5..3.0.
    Q_INVOKABLE void pinchBy(double factor, QPointF centroid);
    Q_INVOKABLE void resetView();
    void setView(const QTransform& view);

    Q_INVOKABLE void startScan();
    Q_INVOKABLE void stopScan();
    Q_INVOKABLE void setShowGrid(bool value);
    // Off also clears a selected unpaired (discovered) device.
    Q_INVOKABLE void setShowUnpaired(bool value);

    // Sends paths (or file URLs) to a device with the info notice, and an error notice when it fails.
    Q_INVOKABLE void sendFiles(const QString& deviceId, const QVariantList& paths);
    // Files dropped on the page: to the selected device, whatever its status; nothing without a selection or paths.
    Q_INVOKABLE bool dropFiles(const QVariantList& urls);
    // The text a paste sends to the selected device: the clipboard's text when the device is paired or sharing,
    // else "" (nothing opens).
    Q_INVOKABLE QString pasteText() const;
    // The selected device as the send-text dialog takes it ({id, name}).
    Q_INVOKABLE QVariantMap selectedDeviceMap() const;

    // Where the clipboard's text comes from (tests put a function in its place).
    void setClipboardReader(std::function<QString()> reader) { _readClipboard = std::move(reader); }

Q_SIGNALS:
    void layoutChanged();
    void ringItemChanged();
    void phasesChanged();
    void viewChanged();
    void stateChanged();
    void optionsChanged();
    void paletteChanged();
    void nodesChanged();
    void selectionChanged();
    void motionChanged();

private:
    DeviceRingState _visibleState() const;
    // The toolbar's status line and dot, from the ring's state and the visibility settings.
    RingToolbarStatus _toolbarStatus() const;
    void _onRingState();
    void _rebuildNodes();
    void _pushScene();
    // Stores one of the painted scene's inputs, then tells the page and repaints; nothing when it is unchanged.
    template <typename T> void _setSceneInput(T& field, const T& value, void (DeviceRingPage::*changed)());
    void _updateMotion();
    void _setSelection(const RingSelection& selection);
    QList<usb::CableDevice> _cableList() const;

    QPointer<DeviceRingNotifier> _ring;
    QPointer<RingViewOptionsNotifier> _options;
    QPointer<RingTransfersHolder> _transfers;
    QPointer<CableOnlyDevicesHolder> _cables;
    QPointer<DeviceRingItem> _ringItem;
    std::unique_ptr<shell::VisibleMotion> _motion;
    std::function<QString()> _readClipboard;
    QObject* _identityNotices = nullptr;

    QSizeF _size;
    QTransform _view;
    double _ringPhase = 0;
    double _flowPhase = -1;
    bool _dark = false;
    QColor _primary = QColor(0x3B82F6);
    RingSelection _selection;
    bool _flowRunning = false;
    kit::RowListModel _deviceNodes;
    kit::RowListModel _cableNodes;
    QPointF _centre;
};

} // namespace tavelo::ring
