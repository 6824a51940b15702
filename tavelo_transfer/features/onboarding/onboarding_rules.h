#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tavelo::onboarding {

// The five steps, in order: Welcome, Network, Appearance, Preferences, Ready.
inline constexpr int kStepCount = 5;
inline constexpr int kLastStep = kStepCount - 1;
// The widest each step's content may be, in logical pixels.
int maxWidthOf(int step);

// What the page frame shows around a step: "Back" from the second step on, "Next" up to the step before Ready, and
// "Skip" visible and active everywhere but on Ready.
struct BottomBar {
    bool back = false;
    bool next = false;
    bool skip = false;

    bool operator==(const BottomBar&) const = default;
};
BottomBar bottomBarAt(int index);

// The name the Preferences field takes on a build: the stored name on the first build that has one, never later.
std::optional<QString> seedName(bool seeded, const QString& storedName);

// A program that opens the desktop's network settings, with its arguments.
struct SettingsProgram {
    QString program;
    QStringList arguments;
};

// GNOME's, then KDE's network settings, then NetworkManager's connection editor.
const std::vector<SettingsProgram>& networkSettingsPrograms();
// The first of them found on PATH (as an absolute path), or nothing.
std::optional<SettingsProgram> findNetworkSettings();
// Starts it detached; false when none is there or it did not start (nothing is shown either way).
bool openNetworkSettings();

} // namespace tavelo::onboarding
