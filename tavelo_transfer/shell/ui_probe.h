#pragma once

// What end-to-end scripts read of the running App's screens: with TAVELO_UI_PROBE naming a file, the App writes
// there, at most once per period (10 times a second) and only when something changed, one line per item of the
// window that has an objectName, in the order of the item tree:
//   <name>\t<x>\t<y>\t<width>\t<height>\t<visible 0|1>\t<enabled 0|1>\t<text>
// The rectangle is in window pixels (rounded); text is the item's `text` property, with backslashes, tabs and line
// breaks written as \\, \t and \n. The file is replaced whole (written aside, then renamed), so a reader never sees
// half of it. Without the variable nothing runs.
//   auto probe = UiProbe::fromEnvironment(window);

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>

namespace tavelo::shell {

class UiProbe : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPeriod{100};
    static constexpr auto kVariable = "TAVELO_UI_PROBE";

    UiProbe(QQuickWindow& window, QString path, QObject* parent = nullptr);
    // A probe when the variable names a file, else none.
    static std::unique_ptr<UiProbe> fromEnvironment(QQuickWindow& window);

    // The lines of the window's named items now.
    QString snapshot() const;
    // Writes the snapshot when it differs from the last one written; false when the write failed.
    bool writeIfChanged();

private:
    QPointer<QQuickWindow> _window;
    QString _path;
    QString _last;
    QTimer _timer;
};

} // namespace tavelo::shell
