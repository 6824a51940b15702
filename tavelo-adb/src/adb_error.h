#pragma once

#include <cstdint>
#include <string>

namespace tavelo::adb {

// The error of every operation of the ADB component. The kind's value is fixed: the device registry maps it to
// a device state.
class AdbError {
public:
    enum class Kind : std::uint8_t {
        NoDevice = 0,
        Unauthorized = 1,
        InterfaceBusy = 2,
        HeldByOs = 3,
        NoPermission = 4,
        DriverNotBound = 5,
        Malformed = 6,
        StreamClosed = 7,
        DeviceFailure = 8,
        Usb = 9,
        Io = 10,
    };

    // The kind of an I/O error, as far as callers look at it.
    enum class IoKind : std::uint8_t { other, timedOut };

    static AdbError noDevice() { return AdbError(Kind::NoDevice); }
    static AdbError unauthorized() { return AdbError(Kind::Unauthorized); }
    static AdbError interfaceBusy() { return AdbError(Kind::InterfaceBusy); }
    static AdbError heldByOs() { return AdbError(Kind::HeldByOs); }
    static AdbError noPermission() { return AdbError(Kind::NoPermission); }
    static AdbError driverNotBound() { return AdbError(Kind::DriverNotBound); }
    static AdbError malformed(std::string reason) { return AdbError(Kind::Malformed, std::move(reason)); }
    static AdbError streamClosed() { return AdbError(Kind::StreamClosed); }
    static AdbError deviceFailure(std::string text) { return AdbError(Kind::DeviceFailure, std::move(text)); }
    static AdbError usb(std::string text) { return AdbError(Kind::Usb, std::move(text)); }
    // An I/O error with its operating-system error number (0 when there is none) and its message.
    static AdbError io(IoKind kind, int osError, std::string message);
    // The I/O error of a failed system call: errno's number and text; ETIMEDOUT and EAGAIN count as time-outs.
    static AdbError fromErrno(int errnum);

    Kind kind() const { return _kind; }
    const std::string& detail() const { return _detail; }
    IoKind ioKind() const { return _ioKind; }
    int osError() const { return _osError; }
    // A read that timed out: an Io error of the kind timed out, or with ETIMEDOUT's number.
    bool isTimeout() const;

    std::string displayText() const;

private:
    explicit AdbError(Kind kind, std::string detail = {})
        : _kind(kind)
        , _detail(std::move(detail))
    {
    }

    Kind _kind;
    std::string _detail;
    IoKind _ioKind = IoKind::other;
    int _osError = 0;
};

} // namespace tavelo::adb
