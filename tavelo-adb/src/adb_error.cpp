/*
 * Builds I/O errors and puts errors of every kind into words. fromErrno() goes through io(), which
 * alone sets the I/O kind and the system's number; other errors keep the defaults, other and 0.
 */
#include "adb_error.h"

#include <cerrno>
#include <cstring>

namespace tavelo::adb {

AdbError AdbError::io(IoKind kind, int osError, std::string message)
{
    AdbError e(Kind::Io, std::move(message));
    e._ioKind = kind;
    e._osError = osError;
    return e;
}

AdbError AdbError::fromErrno(int errnum)
{
    char buf[256];
    // This form of strerror_r may return a text outside buf, so the returned pointer is used, not
    // the buffer.
    const char* text = strerror_r(errnum, buf, sizeof buf);
    // A socket read with a receive time limit reports EAGAIN when the limit runs out.
    const bool timedOut = errnum == ETIMEDOUT || errnum == EAGAIN;
    return io(timedOut ? IoKind::timedOut : IoKind::other, errnum,
        std::string(text) + " (os error " + std::to_string(errnum) + ")");
}

bool AdbError::isTimeout() const
{
    // The number is tested too, because io() accepts ETIMEDOUT together with the kind other.
    return _kind == Kind::Io && (_ioKind == IoKind::timedOut || _osError == ETIMEDOUT);
}

std::string AdbError::displayText() const
{
    switch (_kind) {
    case Kind::NoDevice:
        return "no Android device on the USB bus";
    case Kind::Unauthorized:
        return "the device has not authorised this computer";
    case Kind::InterfaceBusy:
        return "another program is using the device's ADB interface";
    case Kind::HeldByOs:
        return "the operating system is holding this device";
    case Kind::NoPermission:
        return "no permission to open the device";
    case Kind::DriverNotBound:
        return "Windows has not bound this interface to WinUSB";
    case Kind::Malformed:
        return "malformed message header: " + _detail;
    case Kind::StreamClosed:
        return "the device closed the stream";
    case Kind::DeviceFailure:
        return "device said: " + _detail;
    case Kind::Usb:
        return "usb: " + _detail;
    case Kind::Io:
        return "io: " + _detail;
    }
    // Reached only when _kind holds a value outside the enumeration.
    return "io: unknown error";
}

} // namespace tavelo::adb
