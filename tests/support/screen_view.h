#pragma once

// An offscreen window for looking at the App's views from a GoogleTest: a QQuickView whose engine imports the App's
// QML modules (import path, tinted glyphs, `artifactDir`), showing one QML document given as text over the
// registry that the test installed (AppProviders). It saves PNGs into the test-artifact folder and reads pixels.
//   AppProviders app;  ScreenView screen;
//   ASSERT_TRUE(screen.load("import QtQuick\nimport Tavelo.Transfer\nTransferCountChip {}", {260, 60}));
//   const QImage shot = screen.grab();  screen.save(shot, "chip-light");
// The artifact folder is TAVELO_ARTIFACT_DIR (the temporary folder when unset). Run with QT_QPA_PLATFORM=offscreen
// and QT_QUICK_BACKEND=software, so pixels do not depend on a GPU.

#include "app_qml_engine.h"
#include "run_task.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <cmath>
#include <functional>
#include <memory>

namespace tavelo::test {

class ScreenView {
public:
    ScreenView() { prepareAppQmlEngine(*_view.engine(), nullptr); }

    // Shows the document's root item in a window of `size`; false (with the errors in errors()) when it does not load.
    bool load(const QByteArray& qml, QSize size)
    {
        _root.reset();
        QQmlComponent component(_view.engine());
        component.setData(qml, QUrl(QStringLiteral("qrc:/screen_view.qml")));
        auto* item = qobject_cast<QQuickItem*>(component.create());
        if (!item) {
            _errors = component.errorString();
            return false;
        }
        _root.reset(item);
        item->setParentItem(_view.contentItem());
        _view.resize(size);
        item->setSize(size);
        _view.show();
        drainEvents();
        return true;
    }
    QString errors() const { return _errors; }
    QQuickView& view() { return _view; }
    QQuickItem* root() const { return _root.get(); }

    // The object below the root (popups included) with this objectName, or null.
    template <typename T = QQuickItem> T* find(const QString& name) const
    {
        if (!_root)
            return nullptr;
        if (auto* found = _root->findChild<T*>(name))
            return found;
        // Popups live in the window's overlay, not below the item that declared them.
        return _view.contentItem()->findChild<T*>(name);
    }

    // Every item in the window with this objectName, in the order of the item tree (popups and list delegates
    // included, which findChild does not reach).
    QList<QQuickItem*> findItems(const QString& name) const
    {
        QList<QQuickItem*> out;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == name)
                out << item;
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(_view.contentItem());
        return out;
    }

    // The window as drawn now (after pending events and a frame).
    QImage grab()
    {
        drainEvents();
        return _view.grabWindow();
    }

    // Saves into the artifact folder as <name>.png; gives the path.
    static QString save(const QImage& image, const QString& name)
    {
        const QString dir = qEnvironmentVariable("TAVELO_ARTIFACT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        const QString path = dir + u'/' + name + QStringLiteral(".png");
        image.save(path);
        return path;
    }

    // The colour at a point of an item, in window pixels.
    static QColor pixelOf(const QImage& image, const QQuickItem& item, QPointF at)
    {
        const QPointF p = item.mapToScene(at);
        return image.pixelColor(int(std::floor(p.x())), int(std::floor(p.y())));
    }

    // Whether two colours differ by at most `tolerance` in each channel (opaque comparison).
    static bool near(const QColor& a, const QColor& b, int tolerance = 2)
    {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
            && std::abs(a.blue() - b.blue()) <= tolerance;
    }

    // `top` painted over the opaque `below`.
    static QColor over(const QColor& top, const QColor& below)
    {
        const double a = top.alphaF();
        return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)),
            float(top.greenF() * a + below.greenF() * (1 - a)), float(top.blueF() * a + below.blueF() * (1 - a)));
    }

private:
    QQuickView _view;
    std::unique_ptr<QQuickItem> _root;
    QString _errors;
};

} // namespace tavelo::test
