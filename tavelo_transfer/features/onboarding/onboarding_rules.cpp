/*
 * Decides what the onboarding shows at each step and finds and starts a program for the network
 * settings. The step rules are pure functions of their arguments. The program search runs anew on
 * each call, so opening does not rely on an earlier check for availability.
 */
#include "onboarding_rules.h"

#include "tavelo_onboarding_log.h"

#include <QProcess>
#include <QStandardPaths>

#include <array>

namespace tavelo::onboarding {

int maxWidthOf(int step)
{
    // One width per step, in step order; a step outside 0 to 4 gets the first width, 520.
    static constexpr std::array<int, kStepCount> widths{520, 520, 460, 520, 460};
    if (step < 0 || step >= kStepCount)
        return widths[0];
    return widths[static_cast<std::size_t>(step)];
}

BottomBar bottomBarAt(int index)
{
    // With five steps kLastStep is 4: index 0 gives next and skip without back, 1 to 3 give all
    // three, and 4 gives back alone.
    return BottomBar{.back = index >= 1, .next = index < kLastStep, .skip = index < kLastStep};
}

std::optional<QString> seedName(bool seeded, const QString& storedName)
{
    if (seeded || storedName.isEmpty())
        return std::nullopt;
    return storedName;
}

const std::vector<SettingsProgram>& networkSettingsPrograms()
{
    static const std::vector<SettingsProgram> programs{
        {QStringLiteral("gnome-control-center"), {QStringLiteral("network")}},
        {QStringLiteral("systemsettings"), {QStringLiteral("kcm_networkmanagement")}},
        {QStringLiteral("nm-connection-editor"), {}},
    };
    return programs;
}

std::optional<SettingsProgram> findNetworkSettings()
{
    for (const auto& candidate : networkSettingsPrograms()) {
        // The list order decides, not the running desktop: if both systemsettings and
        // nm-connection-editor are installed, systemsettings is taken.
        const QString path = QStandardPaths::findExecutable(candidate.program);
        if (!path.isEmpty())
            return SettingsProgram{path, candidate.arguments};
    }
    return std::nullopt;
}

bool openNetworkSettings()
{
    const auto found = findNetworkSettings();
    if (!found)
        return false;
    if (!QProcess::startDetached(found->program, found->arguments)) {
        qCInfo(lcTaveloOnboarding).noquote() << "[Onboarding] could not start" << found->program;
        return false;
    }
    return true;
}

} // namespace tavelo::onboarding
