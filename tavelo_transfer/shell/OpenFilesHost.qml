import QtQuick
import Tavelo.App

// The root's opened-files host (slot "openFilesHost"): draws nothing; offers each batch of files opened with the
// application in the send dialog.
OpenFilesOffers {
    objectName: "openFilesHost"
}
