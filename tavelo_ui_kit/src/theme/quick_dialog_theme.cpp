#include "theme/quick_dialog_theme.h"

#include "theme/control_theme.h"
#include "theme/theme_controller.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace tavelo::kit {

namespace {

// Paints the path bars under `item` (an opened popup) in the theme's input fill.
void paintDialogPathBars(QQuickItem* item, const QColor& fill)
{
    if (item->inherits("QQuickFolderBreadcrumbBar")) {
        if (auto* background = item->property("background").value<QQuickItem*>())
            background->setProperty("color", fill);
        return;
    }
    for (QQuickItem* child : item->childItems())
        paintDialogPathBars(child, fill);
}

// The overlay that opened popups sit in, once a popup has made it.
void watchDialogOverlay(QQuickItem* overlay)
{
    if (overlay->property("tavelo_dialogs_followed").toBool())
        return;
    overlay->setProperty("tavelo_dialogs_followed", true);
    QObject::connect(overlay, &QQuickItem::childrenChanged, overlay, [overlay] {
        const QColor fill = themePalette(*ThemeController::instance()->current()).color(QPalette::Base);
        for (QQuickItem* popup : overlay->childItems())
            paintDialogPathBars(popup, fill);
    });
}

void findDialogOverlay(QQuickItem* content)
{
    for (QQuickItem* child : content->childItems())
        if (child->inherits("QQuickOverlay"))
            watchDialogOverlay(child);
}

} // namespace

void followThemeInQuickDialogs(QQuickWindow& window)
{
    QQuickItem* content = window.contentItem();
    findDialogOverlay(content);
    QObject::connect(content, &QQuickItem::childrenChanged, content, [content] { findDialogOverlay(content); });
}

} // namespace tavelo::kit
