/*
 * Turns the reason a phone cannot be used, or its drive did not mount, into text for the user, and
 * fills the text table that file details are built from. Each function depends on its arguments
 * alone and keeps no state, so a change of language needs a new call with the new texts. Shell
 * commands go into the sentences as arguments, which keeps them the same in every language.
 */
#include "usb_l10n.h"

namespace tavelo::usb {

using Tone = kit::AppAlertTone::Value;

UnavailableText describeAdbUnavailable(std::optional<AdbAvailability> availability, const l10n::AppLocalizations& texts)
{
    // No availability is treated as ready, and ready leaves the switch for the generic warning at
    // the end, so a caller gets a usable note for every input. There is no default case, which
    // lets the compiler warn when a new availability has no text.
    switch (availability.value_or(AdbAvailability::ready)) {
    case AdbAvailability::deviceUnauthorized:
        return {Tone::Warning, texts.usbUnauthorizedOnPhoneTitle(), texts.usbUnauthorizedDetail()};
    case AdbAvailability::deviceNotFound:
        return {Tone::Info, texts.usbDebuggingOffTitle(), texts.usbDebuggingOffAction()};
    case AdbAvailability::noPermissions:
        return {Tone::Warning, texts.usbNoPermissionTitle(), texts.usbNoPermissionDetail(kUdevRuleCommand)};
    case AdbAvailability::heldByAnotherProgram:
        return {Tone::Warning, texts.usbHeldByProgramTitle(), texts.usbHeldByProgramDetail()};
    case AdbAvailability::lockedByOs:
        return {Tone::Warning, texts.usbChangeUsbModeTitle(), texts.usbChangeUsbModeDetail()};
    case AdbAvailability::unreachable:
        return {Tone::Warning, texts.usbUnreachableTitle(), texts.usbUnreachableShortDetail()};
    case AdbAvailability::ready:
        break;
    }
    return {Tone::Warning, texts.usbUnavailableTitle(), texts.usbUnavailableDetail()};
}

QString describeMountFailure(const MountFailure& failure, const l10n::AppLocalizations& texts)
{
    // An empty detail counts as none. For example, gioFailed with the detail "Location is busy"
    // shows just that, while gioFailed with "" shows the standard gio text. The lambda returns a
    // QString by value, so the result does not refer to the temporary passed as standard.
    const auto detailOr = [&](const QString& standard) {
        return failure.detail && !failure.detail->isEmpty() ? *failure.detail : standard;
    };
    switch (failure.kind) {
    case MountFailureKind::unsupported:
        return texts.usbMountUnsupported();
    case MountFailureKind::finderRefused:
        return detailOr(texts.usbMountFinderRefused());
    case MountFailureKind::noDriveLetter:
        return texts.usbMountNoDriveLetter(QStringLiteral("net use X: /delete"));
    case MountFailureKind::webClientMissing:
        return texts.usbMountWebClientMissing();
    case MountFailureKind::webClientStopped:
        return texts.usbMountWebClientStopped(QStringLiteral("net start WebClient"));
    case MountFailureKind::netUseFailed:
        return detailOr(texts.usbMountNetUseFailed());
    case MountFailureKind::gioMissing:
        return texts.usbMountGioMissing();
    case MountFailureKind::gioFailed:
        return detailOr(texts.usbMountGioFailed());
    // An unexpected failure has no standard text of its own, so it falls back to the generic
    // unavailable detail.
    case MountFailureKind::unexpected:
        break;
    }
    return detailOr(texts.usbUnavailableDetail());
}

} // namespace tavelo::usb

namespace tavelo::usb::usb_l10n {

FileDetailsText fileDetailsText(std::shared_ptr<const l10n::AppLocalizations> texts)
{
    // The formatters below each capture a copy of this pointer, so the texts live as long as the
    // returned struct, even after the caller drops its own. It is dereferenced at once and must
    // not be null.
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
    out.exactBytes = [t](qint64 count, const QString& number) { return t->usbExactBytes(count, number); };
    out.folderEmpty = t->usbFolderEmpty();
    out.itemCount = [t](qint64 count) { return t->usbItemCount(count); };
    return out;
}

} // namespace tavelo::usb::usb_l10n
