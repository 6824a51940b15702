/*
 * Exposes the onboarding rules to QML by passing each call to the free functions of the rules, and
 * holds no state itself.
 */
#include "onboarding_page.h"

#include "onboarding_rules.h"

namespace tavelo::onboarding {

int OnboardingRules::stepCount() const
{
    return kStepCount;
}

int OnboardingRules::maxWidth(int step) const
{
    return maxWidthOf(step);
}

bool OnboardingRules::backShown(int index) const
{
    return bottomBarAt(index).back;
}

bool OnboardingRules::nextShown(int index) const
{
    return bottomBarAt(index).next;
}

bool OnboardingRules::skipActive(int index) const
{
    return bottomBarAt(index).skip;
}

QVariant OnboardingRules::seedName(bool seeded, const QString& storedName) const
{
    // The namespace is needed here: inside the class the plain name would find this method and not
    // the free function. An absent name becomes an invalid QVariant, which QML sees as undefined.
    const auto name = onboarding::seedName(seeded, storedName);
    return name ? QVariant(*name) : QVariant();
}

bool OnboardingRules::networkSettingsAvailable() const
{
    return findNetworkSettings().has_value();
}

void OnboardingRules::openNetworkSettings() const
{
    (void)onboarding::openNetworkSettings();
}

} // namespace tavelo::onboarding
