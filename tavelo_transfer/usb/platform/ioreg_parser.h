#pragma once

// The USB devices in a listing of the I/O registry's USB host device subtrees (the text of
// "ioreg -r -l -w 0 -c IOUSBHostDevice"), for a probe on a system that has that registry. Pure: nothing here runs
// the tool.
//
//   const QList<UsbDeviceInfo> devices = parseIoregUsbDevices(listingText);
//
// Each "+-o ... <class IOUSBHostDevice" node gives one device from its own top-level properties (the properties of
// nested child nodes are ignored); a node without an integer "idVendor" or "idProduct" is skipped. Integers are
// decimal or "0x" hexadecimal; texts lose one pair of surrounding double quotes. Unreadable text gives fewer devices,
// never a failure.

#include "usb/domain/usb_device_info.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavelo::usb::ioreg_parser {

QList<UsbDeviceInfo> parseIoregUsbDevices(const QString& text);

// One node's body lines (the lines after its header, up to its next sibling or ancestor), or none.
std::optional<UsbDeviceInfo> _parseNode(const QStringList& body);

} // namespace tavelo::usb::ioreg_parser
