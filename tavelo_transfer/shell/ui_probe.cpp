/*
 * Writes a text picture of the window's named items to a file for outside readers. A timer calls
 * writeIfChanged, which takes a snapshot by walking the item tree and replaces the file when the
 * text differs from what was last written.
 */
#include "ui_probe.h"

#include <QQuickItem>
#include <QSaveFile>

#include <cmath>
#include <functional>

namespace tavelo::shell {

namespace {

QString escaped(QString text)
{
    // Backslashes go first; otherwise those added for tabs and line breaks would be doubled.
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\t', QStringLiteral("\\t"));
    text.replace(u'\n', QStringLiteral("\\n"));
    text.replace(u'\r', QStringLiteral("\\r"));
    return text;
}

} // namespace

UiProbe::UiProbe(QQuickWindow& window, QString path, QObject* parent)
    : QObject(parent)
    , _window(&window)
    , _path(std::move(path))
{
    _timer.setInterval(kPeriod);
    connect(&_timer, &QTimer::timeout, this, [this] { writeIfChanged(); });
    _timer.start();
}

std::unique_ptr<UiProbe> UiProbe::fromEnvironment(QQuickWindow& window)
{
    const QString path = qEnvironmentVariable(kVariable);
    if (path.isEmpty())
        return nullptr;
    return std::make_unique<UiProbe>(window, path);
}

QString UiProbe::snapshot() const
{
    QString out;
    // The window is held by a QPointer, which turns null when the window is destroyed; the
    // snapshot is then empty.
    if (!_window)
        return out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        const QString name = item->objectName();
        if (!name.isEmpty()) {
            const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            const QVariant text = item->property("text");
            out += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\n")
                       .arg(escaped(name))
                       .arg(std::lround(r.x()))
                       .arg(std::lround(r.y()))
                       .arg(std::lround(r.width()))
                       .arg(std::lround(r.height()))
                       .arg(item->isVisible() ? 1 : 0)
                       .arg(item->isEnabled() ? 1 : 0)
                       .arg(text.canConvert<QString>() ? escaped(text.toString()) : QString());
        }
        // Outside the name check, so named items below an unnamed one are still found, each parent
        // coming before its children.
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(_window->contentItem());
    return out;
}

bool UiProbe::writeIfChanged()
{
    const QString now = snapshot();
    // An empty first snapshot equals the initial _last, so no file is written until a named item
    // appears.
    if (now == _last)
        return true;
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(now.toUtf8()) < 0 || !file.commit())
        return false;
    // Set only after a successful commit, so a failed write is tried again at the next tick.
    _last = now;
    return true;
}

} // namespace tavelo::shell
