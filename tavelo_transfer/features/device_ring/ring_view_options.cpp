/*
 * Keeps the two view switches in memory and in the preference store, and filters the ring's state
 * by one of them. Loading is queued from the constructor, so listeners connected right after
 * construction still hear of the stored values. Loading and both setters go through one replace
 * step that announces the change.
 */
#include "ring_view_options.h"

#include "platform/preference_store.h"

#include <algorithm>

namespace tavelo::ring {

RingViewOptionsNotifier::RingViewOptionsNotifier(PreferenceStore& preferences, QObject* parent)
    : QObject(parent)
    , _preferences(preferences)
{
    // Queued on this object, so a holder destroyed first never loads.
    QMetaObject::invokeMethod(this, &RingViewOptionsNotifier::_load, Qt::QueuedConnection);
}

void RingViewOptionsNotifier::_load()
{
    // Replaces both switches at once; a key without a stored value falls back to the same default
    // as the struct.
    _replace(RingViewOptions{
        .showGrid = _preferences.getBool(QString::fromLatin1(RingViewOptions::kShowGridKey)).value_or(false),
        .showUnpaired = _preferences.getBool(QString::fromLatin1(RingViewOptions::kShowUnpairedKey)).value_or(true),
    });
}

void RingViewOptionsNotifier::_replace(const RingViewOptions& options)
{
    // Signals even when the options are equal to the old ones.
    _options = options;
    Q_EMIT optionsChanged();
}

void RingViewOptionsNotifier::setShowGrid(bool value)
{
    auto next = _options;
    next.showGrid = value;
    _replace(next);
    _preferences.setBool(QString::fromLatin1(RingViewOptions::kShowGridKey), value);
}

void RingViewOptionsNotifier::setShowUnpaired(bool value)
{
    auto next = _options;
    next.showUnpaired = value;
    _replace(next);
    _preferences.setBool(QString::fromLatin1(RingViewOptions::kShowUnpairedKey), value);
}

DeviceRingState visibleRing(const DeviceRingState& state, bool showUnpaired)
{
    if (showUnpaired)
        return state;
    DeviceRingState out = state;
    out.devices.clear();
    // Keeps the devices' order, on which their places on the ring depend.
    std::copy_if(state.devices.cbegin(), state.devices.cend(), std::back_inserter(out.devices),
        [](const lan::DeviceInfo& d) { return d.status != lan::DeviceStatus::discovered; });
    // The selection is matched by whole value, so it is also dropped when the list no longer holds
    // an equal device.
    if (!state.selectedDevice || !out.devices.contains(*state.selectedDevice))
        out.selectedDevice.reset();
    return out;
}

} // namespace tavelo::ring
