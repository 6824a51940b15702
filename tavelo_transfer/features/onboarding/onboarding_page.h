#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tavelo::onboarding {

// The onboarding's rules for QML, as the singleton `OnboardingRules` of Tavelo.Onboarding.
class OnboardingRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int stepCount READ stepCount CONSTANT)

public:
    using QObject::QObject;

    int stepCount() const;
    Q_INVOKABLE int maxWidth(int step) const;
    Q_INVOKABLE bool backShown(int index) const;
    Q_INVOKABLE bool nextShown(int index) const;
    Q_INVOKABLE bool skipActive(int index) const;
    // The stored name when the field is to be seeded now, else undefined.
    Q_INVOKABLE QVariant seedName(bool seeded, const QString& storedName) const;
    // Whether a network-settings program is on PATH, and starting it (a failure is ignored).
    Q_INVOKABLE bool networkSettingsAvailable() const;
    Q_INVOKABLE void openNetworkSettings() const;
};

} // namespace tavelo::onboarding
