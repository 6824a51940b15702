/*
 * Each call asks for the clipboard afresh and keeps no pointer; without one, writing reports false
 * and reading gives an empty string.
 */
#include "widgets/kit_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tavelo::kit {

bool KitClipboard::setText(const QString& text) const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        return false;
    }
    clipboard->setText(text);
    return true;
}

QString KitClipboard::text() const
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

} // namespace tavelo::kit
