#include "usb_l10n.h"

#include "app_localizations.h"

namespace tavelo::usb::usb_l10n {

FileDetailsText fileDetailsText(std::shared_ptr<const l10n::AppLocalizations> texts)
{
    const std::shared_ptr<const l10n::AppLocalizations> t = std::move(texts);
    FileDetailsText out;
    out.symlink = t->usbKindSymlink();
    out.folder = t->usbKindFolder();
    out.file = t->usbKindFile();
    out.fileExt = [t](const QString& ext) { return t->usbKindFileExt(ext); };
    out.image = [t](const QString& format) { return t->usbKindImage(format); };
    out.video = [t](const QString& format) { return t->usbKindVideo(format); };
    out.audio = [t](const QString& format) { return t->usbKindAudio(format); };
    out.document = [t](const QString& format) { return t->usbKindDocument(format); };
    out.spreadsheet = t->usbKindSpreadsheet();
    out.text = t->usbKindText();
    out.data = [t](const QString& format) { return t->usbKindData(format); };
    out.archive = t->usbKindArchive();
    out.archiveFormat = [t](const QString& format) { return t->usbKindArchiveFormat(format); };
    out.androidApp = t->usbKindAndroidApp();
    out.unitB = t->usbUnitB();
    out.unitKB = t->usbUnitKB();
    out.unitMB = t->usbUnitMB();
    out.unitGB = t->usbUnitGB();
    out.decimalSeparator = t->usbDecimalSeparator();
    out.exactBytes = [t](const QString& value) { return t->usbExactBytes(value); };
    out.folderEmpty = t->usbFolderEmpty();
    out.itemCount = [t](qint64 count) { return t->usbItemCount(count); };
    return out;
}

} // namespace tavelo::usb::usb_l10n
