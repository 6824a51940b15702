#pragma once

#include "features/device_ring/device_ring_notifier.h"

#include <QObject>

namespace tavelo {
class PreferenceStore;
} // namespace tavelo

namespace tavelo::ring {

// The ring toolbar's two switches, kept in the preferences.
struct RingViewOptions {
    static constexpr auto kShowGridKey = "ring_show_grid";
    static constexpr auto kShowUnpairedKey = "ring_show_unpaired";

    bool showGrid = false;
    bool showUnpaired = true;

    friend bool operator==(const RingViewOptions&, const RingViewOptions&) = default;
};

// Holds the view options: the defaults at once, the stored values once the event loop runs (dropped when the
// holder is gone by then). A change shows at once and is then saved.
class RingViewOptionsNotifier : public QObject {
    Q_OBJECT
public:
    explicit RingViewOptionsNotifier(PreferenceStore& preferences, QObject* parent = nullptr);

    const RingViewOptions& options() const { return _options; }
    void setShowGrid(bool value);
    void setShowUnpaired(bool value);

Q_SIGNALS:
    void optionsChanged();

private:
    void _load();
    void _replace(const RingViewOptions& options);

    PreferenceStore& _preferences;
    RingViewOptions _options;
};

// The ring's state as drawn: without the unpaired (discovered) devices unless they are shown, and without the
// selection when it was one of them. The holder's own state is not touched.
DeviceRingState visibleRing(const DeviceRingState& state, bool showUnpaired);

} // namespace tavelo::ring
