import QtQuick
import Tavelo.Kit

// The notice shown instead of the updater's controls when the system's software centre updates this copy; its
// words are the kit's own (English where no language was set).
AppAlert {
    objectName: "update-managed-notice"
    tone: AppAlertTone.Info
    title: KitTexts.updatesManagedBySystemTitle
    message: KitTexts.updatesManagedBySystemMessage
}
