import QtQuick
import Tavelo.App
import Tavelo.Usb

// The host of the phones' explorer pages, for the root's slot "androidExplorerHost": a page opens here when a mount
// control asks for it, one per phone, and stays while the device panels change; it closes when its phone leaves the
// cable. It draws nothing itself.
Item {
    id: root

    property var pages: ({}) // serial -> the open page

    objectName: "androidExplorerHost"

    AndroidExplorerHostController {
        id: host
        language: Providers.texts ? Providers.texts.language : "en"
        onOpenRequested: (serial, name) => root.open(serial, name)
        onPhoneGone: (serial) => {
            const page = root.pages[serial]
            if (page)
                page.close()
        }
    }

    Component {
        id: pageComponent
        AndroidExplorerPopup {}
    }

    function open(serial, name) {
        if (pages[serial])
            return pages[serial]
        const page = pageComponent.createObject(root, { serial: serial, name: name })
        pages[serial] = page
        page.closed.connect(() => {
            delete root.pages[serial]
            host.pageClosed(serial)
        })
        host.pageOpened(serial, name)
        page.open()
        return page
    }
}
