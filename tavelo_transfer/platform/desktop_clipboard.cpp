/*
 * Gives access to the desktop clipboard through Qt. The clipboard is looked up again on each call,
 * and without a GUI application reading yields an empty text and writing does nothing.
 */
#include "platform/system_clipboard.h"

#include "tavelo_platform_log.h"

#include <QClipboard>
#include <QGuiApplication>

#include <utility>

namespace tavelo {

namespace {

class DesktopClipboard final : public SystemClipboard {
public:
    QString text() const override
    {
        QClipboard* clipboard = systemClipboard();
        return clipboard ? clipboard->text(QClipboard::Clipboard) : QString();
    }

    void setText(const QString& text) override
    {
        if (QClipboard* clipboard = systemClipboard())
            clipboard->setText(text, QClipboard::Clipboard);
    }

private:
    static QClipboard* systemClipboard()
    {
        // QGuiApplication::clipboard() needs a GUI application object; under a plain
        // QCoreApplication, or none, the cast gives null.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            static bool warned = false;
            // exchange() returns the old value, so only the first miss is logged.
            if (!std::exchange(warned, true))
                qCWarning(lcTaveloPlatform) << "[Clipboard] no GUI application: the system clipboard is not reachable";
            return nullptr;
        }
        return QGuiApplication::clipboard();
    }
};

} // namespace

std::shared_ptr<SystemClipboard> desktopClipboard()
{
    return std::make_shared<DesktopClipboard>();
}

} // namespace tavelo
