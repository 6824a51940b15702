/*
 * Edit commands reach a text item by method name through Qt's meta-object system, so one object
 * serves both TextInput and TextEdit without their private classes. sendToFocus starts at the
 * window's active focus item, textItemFor climbs to the nearest text item, and send checks it and
 * invokes the method. The shared menu and its fallback labels are created on first use with the
 * application object as parent.
 */
#include "widgets/edit_menu.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QMetaObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace tavelo::kit {

namespace {

// The test goes by class name along the inheritance chain, so controls derived from these two
// classes pass as well.
bool isTextItem(const QObject* item)
{
    return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"));
}

StandardEditMenuLabels* englishLabels()
{
    static QPointer<StandardEditMenuLabels> english;
    if (!english) {
        english = new StandardEditMenuLabels(QCoreApplication::instance());
    }
    return english;
}

} // namespace

EditMenu* EditMenu::instance()
{
    // QPointer turns null when the application object deletes its child, so a later call never
    // returns a dangling pointer.
    static QPointer<EditMenu> global;
    if (!global) {
        global = new EditMenu(QCoreApplication::instance());
    }
    return global;
}

EditMenu* EditMenu::create(QQmlEngine*, QJSEngine*)
{
    EditMenu* menu = instance();
    // Keeps the QML engine from deleting an object that C++ callers share through instance().
    QJSEngine::setObjectOwnership(menu, QJSEngine::CppOwnership);
    return menu;
}

StandardEditMenuLabels* EditMenu::labels() const
{
    return _labels ? _labels.data() : englishLabels();
}

void EditMenu::setLabels(StandardEditMenuLabels* labels)
{
    if (labels != _labels) {
        _labels = labels;
        Q_EMIT labelsChanged();
    }
}

QQuickItem* EditMenu::textItemFor(QQuickItem* item)
{
    for (QQuickItem* i = item; i; i = i->parentItem()) {
        if (isTextItem(i)) {
            return i;
        }
    }
    return nullptr;
}

bool EditMenu::send(QObject* target, int command) const
{
    if (!isTextItem(target)) {
        return false;
    }
    const bool readOnly = target->property("readOnly").toBool();
    const char* method = nullptr;
    switch (command) {
    case Cut:
        // A null method name refuses the command, so read-only text makes send return false.
        method = readOnly ? nullptr : "cut";
        break;
    case Copy:
        method = "copy";
        break;
    case Paste:
        method = readOnly ? nullptr : "paste";
        break;
    case SelectAll:
        method = "selectAll";
        break;
    default:
        break;
    }
    return method && QMetaObject::invokeMethod(target, method);
}

void EditMenu::toggleFullScreen(QWindow* window) const
{
    if (!window) {
        return;
    }
    constexpr const char* kBefore = "_tavelo_before_full_screen";
    if (window->visibility() == QWindow::FullScreen) {
        const QVariant before = window->property(kBefore);
        window->setVisibility(before.isValid() ? static_cast<QWindow::Visibility>(before.toInt()) : QWindow::Windowed);
    } else {
        // The earlier state travels with the window as a dynamic property, so each window restores
        // its own. A window that was full screen from the start has none and becomes windowed.
        window->setProperty(kBefore, static_cast<int>(window->visibility()));
        window->setVisibility(QWindow::FullScreen);
    }
}

bool EditMenu::sendToFocus(QQuickWindow* window, int command) const
{
    return window && send(textItemFor(window->activeFocusItem()), command);
}

} // namespace tavelo::kit
