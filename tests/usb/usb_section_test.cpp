// The USB section: what its model decides for each kind of match, and what UsbSection.qml then draws (offscreen,
// with screenshots in light and dark kept under <build>/test-artifacts/usb/).
#include "run_task.h"
#include "usb_english_texts.h"

#include "app_localizations.h"
#include "usb/ui/usb_section.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

namespace tavelo::usb {
namespace {

using test::kEnglish;

// Covers the USB section in two layers. The layout tests turn a peer match or a cable device into
// a UsbSection and compare the notes, rows and mount decision that layoutUsbSection derives from
// it. The view tests hand the same kind of section to a UsbSectionModel, load the QML around it
// and search the drawn items by object name. Expected notes come largely from the English
// localization, so a changed wording there does not break them. The optional serial of this helper
// matters most, since without it the mount controls disappear.
UsbDeviceInfo pixel(std::optional<QString> serial = QStringLiteral("35121FDH2000GS"))
{
    return UsbDeviceInfo{"Google", "Pixel 8", std::move(serial), 0x18D1, 0x4EE7, 480'000'000, 0x0210};
}

// The address appears in the closing note, and the Android system is what allows mount controls
// for a peer. Tests change a copy when they need another case.
lan::DeviceInfo androidPeer()
{
    lan::DeviceInfo peer;
    peer.id = "peer";
    peer.name = "Pixel 8";
    peer.deviceType = lan::DeviceType::phone;
    peer.os = lan::DeviceOS::android;
    peer.ipAddress = "192.168.1.23";
    return peer;
}

// Writes each row as "key=value", with a mark for the fixed-width font, so one comparison covers
// the order, the text and the font choice.
QStringList rowsOf(const UsbSectionLayout& layout)
{
    QStringList out;
    for (const UsbSectionRow& row : layout.rows)
        out << row.key + QLatin1Char('=') + row.value + (row.monospace ? QStringLiteral(" (mono)") : QString());
    return out;
}

TEST(UsbSectionLayout, notesRowsAndMountSlotForEachKindOfMatch)
{
    // A phone that reports no names. Its manufacturer and product rows are left out, whereas a
    // missing serial keeps its row and reads "Not reported".
    const UsbDeviceInfo noNames{"", "", "9c3f2a71", 0x2717, 0xFF48, 480'000'000, 0x0200};
    // The rows need a device, not just a count: one candidate without a device reads like no
    // match, and two give the ambiguity note. The mount slot needs a serial in the USB record.
    // That is why the phone known just to ADB gets none, although it has an ADB serial and is
    // ready.
    const struct {
        const char* what;
        UsbSection section;
        QString leadNote;
        QStringList rows;
        bool mount;
    } cases[] = {
        {"a matched Android peer", UsbSection::forPeer({pixel(), 1, UsbMatchStrength::name}, androidPeer()), "",
            {"usbManufacturer=Google", "usbProduct=Pixel 8", "usbSerialNumber=35121FDH2000GS (mono)",
                "usbId=18D1:4EE7 (mono)", "usbLink=USB 2.1, 480 Mb/s"},
            true},
        {"no match", UsbSection::forPeer(UsbMatch::noMatch(), androidPeer()), kEnglish->usbNoMatch(), {}, false},
        {"one candidate without a device",
            UsbSection::forPeer({std::nullopt, 1, UsbMatchStrength::none}, androidPeer()), kEnglish->usbNoMatch(), {},
            false},
        {"two candidates", UsbSection::forPeer({std::nullopt, 2, UsbMatchStrength::none}, androidPeer()),
            kEnglish->usbAmbiguous(), {}, false},
        {"no serial, even for an Android peer",
            UsbSection::forPeer({pixel(std::nullopt), 1, UsbMatchStrength::osHint}, androidPeer()), "",
            {"usbManufacturer=Google", "usbProduct=Pixel 8", "usbSerialNumber=Not reported", "usbId=18D1:4EE7 (mono)",
                "usbLink=USB 2.1, 480 Mb/s"},
            false},
        {"empty names", UsbSection::forCableDevice({std::nullopt, noNames, CableDeviceState::debuggingOff}), "",
            {"usbSerialNumber=9c3f2a71 (mono)", "usbId=2717:FF48 (mono)", "usbLink=USB 2.0, 480 Mb/s"}, true},
        {"a cable-only phone known only to ADB",
            UsbSection::forCableDevice({"R5CT", std::nullopt, CableDeviceState::ready}), kEnglish->usbNoMatch(), {},
            false},
    };
    for (const auto& c : cases) {
        const UsbSectionLayout layout = layoutUsbSection(c.section, *kEnglish);
        EXPECT_EQ(layout.heading, "Connected by USB") << c.what;
        EXPECT_EQ(layout.leadNote, c.leadNote) << c.what;
        EXPECT_EQ(rowsOf(layout), c.rows) << c.what;
        EXPECT_EQ(layout.showMount, c.mount) << c.what;
    }
}

TEST(UsbSectionLayout, closingNoteAndTheMountSlotFollowThePanel)
{
    const UsbMatch match{pixel(), 1, UsbMatchStrength::name};
    const auto forPeer = layoutUsbSection(UsbSection::forPeer(match, androidPeer()), *kEnglish);
    EXPECT_EQ(forPeer.closingNote, "Transfers still use 192.168.1.23. Tavelo does not send data over the cable.");
    // The serial handed to the mount controls is the one from the matched USB record.
    EXPECT_EQ(forPeer.mountSerial, "35121FDH2000GS");

    // Just the operating system differs from the peer above, so the changed mount decision can
    // have no other cause.
    lan::DeviceInfo iphone = androidPeer();
    iphone.os = lan::DeviceOS::ios;
    EXPECT_FALSE(layoutUsbSection(UsbSection::forPeer(match, iphone), *kEnglish).showMount)
        << "mount controls are for Android peers";

    const CableDevice cableOnly{"35121FDH2000GS", pixel(), CableDeviceState::unauthorized};
    const UsbSection section = UsbSection::forCableDevice(cableOnly);
    // A cable-only section has no peer to name it, so the name comes from the USB product.
    EXPECT_EQ(section.deviceName, "Pixel 8");
    EXPECT_EQ(section.cableState, CableDeviceState::unauthorized);
    EXPECT_EQ(layoutUsbSection(section, *kEnglish).closingNote, kEnglish->usbCableOnly());

    // The language is set after the section, so the model has to work out its texts again and not
    // keep those made by setSection.
    UsbSectionModel model;
    model.setSection(section);
    model.setLanguage(QStringLiteral("de"));
    EXPECT_EQ(model.heading(), l10n::lookupAppLocalizations(QStringLiteral("de"))->usbConnectedByUsb());
    // The model gives the state as an int, so the enumerator is converted for the comparison.
    EXPECT_EQ(model.cableState(), int(CableDeviceState::unauthorized));
}

// UsbSection.qml on the panel surface, drawn offscreen.
class UsbSectionView : public ::testing::Test {
protected:
    // Loads the QML, attaches the model and saves one picture for each theme. The order matters:
    // the import path must be known before the source is loaded, and the root object exists once
    // loading has succeeded. A failed ASSERT here leaves just this helper, which is why callers
    // wrap it in ASSERT_NO_FATAL_FAILURE.
    void show(const UsbSection& section, const char* artifact)
    {
        _model.setSection(section);
        _view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        _view.setSource(QUrl::fromLocalFile(QStringLiteral(TAVELO_USB_TEST_DIR "/SectionHost.qml")));
        ASSERT_EQ(_view.status(), QQuickView::Ready) << qPrintable(_view.errors().value(0).toString());
        _section = _view.rootObject()->findChild<QQuickItem*>(QStringLiteral("section"));
        ASSERT_NE(_section, nullptr);
        // QML receives a pointer to the model, so the model stays owned by the fixture and must
        // live as long as the view uses it.
        _section->setProperty("model", QVariant::fromValue(&_model));
        _view.show();
        // The numbers are the values of the host's themeMode property.
        for (const auto& [mode, name] : {std::pair{1, "light"}, std::pair{2, "dark"}}) {
            _view.rootObject()->setProperty("themeMode", mode);
            _view.resize(_view.rootObject()->size().toSize());
            // Lets pending property changes and layout run before the picture is taken.
            tavelo::test::drainEvents();
            const QImage image = _view.grabWindow();
            ASSERT_FALSE(image.isNull());
            const QString dir = QStringLiteral(TAVELO_TEST_ARTIFACTS "/usb");
            QDir().mkpath(dir);
            image.save(
                dir + QStringLiteral("/usb-section-%1-%2.png").arg(QLatin1String(artifact), QLatin1String(name)));
        }
        // The checks that follow in each test see the light theme, whatever the loop ended with.
        _view.rootObject()->setProperty("themeMode", 1);
    }

    // The texts of every Text item below the section, shown or not.
    QStringList allTexts(bool visibleOnly) const
    {
        QStringList out;
        // A std::function, because the lambda has to call itself.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            // Leaves out the whole subtree, not just the item.
            if (visibleOnly && !item->isVisible())
                return;
            // Comparing the class name avoids the private Qt header that declares the text item.
            if (item->inherits("QQuickText"))
                out << item->property("text").toString();
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(_section);
        return out;
    }
    // The item of that name in the visual tree below the section (Repeater rows are not its QObject children).
    QQuickItem* item(const QString& name, QQuickItem* from = nullptr) const
    {
        // Goes depth first: a child, then everything below it, then its next sibling. The first
        // match wins, and nullptr means that no such item was created.
        for (QQuickItem* child : (from ? from : _section)->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* found = item(name, child))
                return found;
        }
        return nullptr;
    }
    // The value item has the same object name in different rows, so the search must start at the
    // row itself. From the section it would return the value of the first row.
    QQuickItem* valueOf(const QString& row) const
    {
        QQuickItem* r = item(row);
        return r ? item(QStringLiteral("value"), r) : nullptr;
    }

    // Declared before the view so that it is destroyed after it: members go in reverse order, and
    // the QML items still point to the model until the view is gone.
    UsbSectionModel _model;
    QQuickView _view;
    QQuickItem* _section = nullptr;
};

TEST_F(UsbSectionView, twoCandidatesShowTheAmbiguityNoteAndNoSerialAnywhere)
{
    // The model was first given a matched device, so a stale row would still carry its serial.
    _model.setSection(UsbSection::forPeer({pixel(), 1, UsbMatchStrength::name}, androidPeer()));
    ASSERT_NO_FATAL_FAILURE(
        show(UsbSection::forPeer({std::nullopt, 2, UsbMatchStrength::none}, androidPeer()), "ambiguous"));
    // Hidden texts are included, so an old serial that was merely made invisible would still be
    // found.
    const QStringList texts = allTexts(false);
    EXPECT_TRUE(texts.contains(kEnglish->usbAmbiguous()));
    EXPECT_FALSE(texts.join('\n').contains(QLatin1String("35121FDH2000GS")));
    EXPECT_FALSE(item("usbRows")->isVisible());
    EXPECT_FALSE(item("mountSlot")->isVisible());
    EXPECT_TRUE(allTexts(true).contains(
        QStringLiteral("Transfers still use 192.168.1.23. Tavelo does not send data over the cable.")));
}

TEST_F(UsbSectionView, noSerialShowsNotReportedAndNoMountSlot)
{
    ASSERT_NO_FATAL_FAILURE(
        show(UsbSection::forPeer({pixel(std::nullopt), 1, UsbMatchStrength::osHint}, androidPeer()), "no-serial"));
    auto* value = valueOf("usbRow_usbSerialNumber");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->property("text").toString(), "Not reported");
    // The fixed-width font is for real identifiers. This text is a message in the place of one.
    EXPECT_NE(value->property("font").value<QFont>().family(), _model.fixedFontFamily())
        << "Not reported is in the normal font";
    EXPECT_FALSE(item("mountSlot")->isVisible());
    EXPECT_FALSE(item("usbLeadNote")->isVisible());
}

TEST_F(UsbSectionView, emptyNamesShowOnlySerialUsbIdAndLink)
{
    const UsbDeviceInfo noNames{"", "", "9c3f2a71", 0x2717, 0xFF48, 480'000'000, 0x0200};
    ASSERT_NO_FATAL_FAILURE(
        show(UsbSection::forCableDevice({std::nullopt, noNames, CableDeviceState::debuggingOff}), "empty-names"));
    // A null result means that the row was not created at all, which is stricter than being
    // hidden.
    EXPECT_EQ(item("usbRow_usbManufacturer"), nullptr);
    EXPECT_EQ(item("usbRow_usbProduct"), nullptr);
    for (const char* key : {"usbRow_usbSerialNumber", "usbRow_usbId", "usbRow_usbLink"})
        EXPECT_NE(item(QString::fromLatin1(key)), nullptr) << key;
    auto* id = valueOf("usbRow_usbId");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->property("font").value<QFont>().family(), _model.fixedFontFamily());
    EXPECT_TRUE(item("mountSlot")->isVisible()) << "a cable-only phone with a serial gets the mount controls";
    EXPECT_TRUE(allTexts(true).contains(kEnglish->usbCableOnly()));
    // The divider under the heading is drawn in the border colour.
    EXPECT_EQ(item("usbDivider")->property("color").value<QColor>(),
        _view.rootObject()->property("borderColor").value<QColor>());
}

TEST_F(UsbSectionView, aMatchedAndroidPeerShowsEveryRow)
{
    ASSERT_NO_FATAL_FAILURE(
        show(UsbSection::forPeer({pixel(), 1, UsbMatchStrength::name}, androidPeer()), "matched-peer"));
    for (const char* key :
        {"usbRow_usbManufacturer", "usbRow_usbProduct", "usbRow_usbSerialNumber", "usbRow_usbId", "usbRow_usbLink"})
        EXPECT_NE(item(QString::fromLatin1(key)), nullptr) << key;
    EXPECT_TRUE(item("mountSlot")->isVisible());
    auto* idRow = item("usbRow_usbId");
    ASSERT_NE(idRow, nullptr);
    // The first child of a row is its label. A fixed width keeps the values lined up below each
    // other, however long a label is.
    EXPECT_EQ(idRow->childItems().value(0)->width(), 104) << "the label column";
}

} // namespace
} // namespace tavelo::usb
