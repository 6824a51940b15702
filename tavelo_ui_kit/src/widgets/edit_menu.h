#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tavelo::kit {

// The six texts of the edit menus: the Edit menu's title, Cut, Copy, Paste, Select All and the Window menu's title.
// English by default; the application passes fixed English texts (these menus are not translated).
class StandardEditMenuLabels : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString edit MEMBER edit NOTIFY changed)
    Q_PROPERTY(QString cut MEMBER cut NOTIFY changed)
    Q_PROPERTY(QString copy MEMBER copy NOTIFY changed)
    Q_PROPERTY(QString paste MEMBER paste NOTIFY changed)
    Q_PROPERTY(QString selectAll MEMBER selectAll NOTIFY changed)
    Q_PROPERTY(QString window MEMBER window NOTIFY changed)

public:
    using QObject::QObject;

    QString edit = QStringLiteral("Edit");
    QString cut = QStringLiteral("Cut");
    QString copy = QStringLiteral("Copy");
    QString paste = QStringLiteral("Paste");
    QString selectAll = QStringLiteral("Select All");
    QString window = QStringLiteral("Window");

Q_SIGNALS:
    void changed();
};

// The text-editing commands of the edit menus (the singleton `EditMenu` of Tavelo.Kit). A command goes to a text
// item (a TextInput or TextEdit, which includes TextField and TextArea): Cut copies the selection and deletes it,
// Copy copies it, Paste pastes the clipboard, Select All selects all text. Read-only text takes only Copy and Select
// All. Anything that is no text item takes nothing.
class EditMenu final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(tavelo::kit::StandardEditMenuLabels* labels READ labels WRITE setLabels NOTIFY labelsChanged)

public:
    enum Command { Cut, Copy, Paste, SelectAll };
    Q_ENUM(Command)

    explicit EditMenu(QObject* parent)
        : QObject(parent)
    {
    } // not default-constructible: QML uses create()
    static EditMenu* instance();
    static EditMenu* create(QQmlEngine*, QJSEngine*);

    // The labels in force: the ones the StandardEditMenuBar set, else English.
    StandardEditMenuLabels* labels() const;
    void setLabels(StandardEditMenuLabels* labels);

    // The text item that takes commands for `item`: the item itself or its nearest text-item ancestor.
    static QQuickItem* textItemFor(QQuickItem* item);
    // Sends the command to `target` (a text item); true when it was carried out.
    Q_INVOKABLE bool send(QObject* target, int command) const;
    // Sends the command to the window's focused item; nothing happens without one.
    Q_INVOKABLE bool sendToFocus(QQuickWindow* window, int command) const;
    // Full screen, or back to the state the window had before (windowed or maximised).
    Q_INVOKABLE void toggleFullScreen(QWindow* window) const;

Q_SIGNALS:
    void labelsChanged();

private:
    QPointer<StandardEditMenuLabels> _labels;
};

} // namespace tavelo::kit
