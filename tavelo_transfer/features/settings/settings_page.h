#pragma once

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tavelo {
class SystemClipboard;
}

namespace tavelo::settings {

// The settings page's state and actions for QML, as the singleton `SettingsPage` of Tavelo.Settings, over the
// installed Providers registry. `section` is the selected section (position in SettingsSection), kept for the run.
//   SettingsPage.commitDeviceName(field.text)   // also used by the onboarding
class SettingsPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int section READ section WRITE setSection NOTIFY sectionChanged)
    Q_PROPERTY(int sectionCount READ sectionCount CONSTANT)
    Q_PROPERTY(int maxDeviceNameLength READ maxDeviceNameLength CONSTANT)
    Q_PROPERTY(bool uses24Hour READ uses24Hour CONSTANT)
    // The red of destructive actions ("Remove"), the application's error red in both brightnesses.
    Q_PROPERTY(QColor dangerColor READ dangerColor CONSTANT)

public:
    explicit SettingsPage(QObject* parent = nullptr);
    ~SettingsPage() override;

    int section() const { return _section; }
    void setSection(int section);
    int sectionCount() const;
    int maxDeviceNameLength() const;
    bool uses24Hour() const { return _uses24Hour; }
    QColor dangerColor() const { return QColor(0xEF, 0x44, 0x44); }

    // The text key of a section's label, for `texts[key]`.
    Q_INVOKABLE QString labelKey(int section) const;
    Q_INVOKABLE bool commitDeviceName(const QString& text) const;
    Q_INVOKABLE QString digitsOnly(const QString& text) const;
    // Stores a submitted port when it is one; true when stored.
    Q_INVOKABLE bool commitListenPort(const QString& text) const;
    // The visibility choice as shown (VisibleTo as int) and choosing one.
    Q_INVOKABLE int visibleTo(bool windowOpen, bool visiblePairedOnly) const;
    Q_INVOKABLE bool chooseVisibleTo(int choice) const;
    // The hour and minute of an instant in the texts' language (24-hour form when the system uses it).
    Q_INVOKABLE QString timeOfDay(const QDateTime& instant) const;
    Q_INVOKABLE QString fingerprintDisplay(const QString& held) const;
    // Copies the fingerprint as held and posts the success notice.
    Q_INVOKABLE void copyFingerprint(const QString& held) const;
    Q_INVOKABLE QString osLabel(const QString& os) const;
    // Removes a paired device, then fetches the list again; a failure changes nothing and says nothing.
    Q_INVOKABLE void removePairedDevice(const QString& deviceId);

    // The clipboard copyFingerprint writes to (the desktop's unless replaced, as tests do).
    static void setClipboard(std::shared_ptr<SystemClipboard> clipboard);

Q_SIGNALS:
    void sectionChanged();

private:
    QCoro::Task<void> _remove(QString deviceId);

    int _section = 0;
    bool _uses24Hour;
};

} // namespace tavelo::settings
