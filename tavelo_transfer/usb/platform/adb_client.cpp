/*
 * Each call on the client copies the key folder and the shared native object into a free
 * coroutine, which awaits the native operation and turns whatever it throws into a plain value.
 * Device polls are sorted into one list per availability, and a single phone's availability is
 * read from a fresh poll of that kind. Pull streams and the closing of all connections go straight
 * to the bridge instead of through the native object. The client keeps no state between calls
 * beyond its two members.
 */
#include "adb_client.h"

#include "adb_native_bridge.h"
#include "adb_paths.h"

#include "bridge/api_adb.h"
#include "bridge/native_byte_stream.h"
#include "bridge/native_errors.h"

#include <QDir>

#include <unistd.h>

#include <array>
#include <exception>

namespace tavelo::usb {

namespace {

// The text of a caught failure: a native error's own text, an engine error with its kind's prefix.
QString errorText(const std::exception_ptr& error)
{
    // Rethrowing is how the type behind an exception_ptr is recovered. The pointer must not be
    // null, which holds for callers that pass std::current_exception() from inside a handler. The
    // first matching handler wins, so the general ones stay last.
    try {
        std::rethrow_exception(error);
    } catch (const bridge::NativeCallError& e) {
        return e.text();
    } catch (const lan::LanError& e) {
        return e.displayText();
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// The coroutines take what they need by value, so that a call outlives the client that started it.
using Native = std::shared_ptr<AdbNative>;

// A failed poll and a poll that found no phone look the same to the caller.
QCoro::Task<AdbDeviceList> pollDevices(Native native, QString keyDir)
{
    try {
        co_return AdbClient::group(co_await native->listDevices(keyDir));
    } catch (...) {
        co_return AdbDeviceList::empty();
    }
}

QCoro::Task<AdbAvailability> availabilityOn(Native native, QString keyDir, QString serial)
{
    // No try block is needed here, since pollDevices() already turns a failed poll into the empty
    // one.
    const AdbDeviceList poll = co_await pollDevices(std::move(native), std::move(keyDir));
    co_return poll.availabilityOf(serial);
}

QCoro::Task<AdbResult> shellOn(Native native, QString keyDir, QString serial, QString command)
{
    try {
        // The await has to happen inside the try: handing the task on unawaited would let its
        // failure pass this handler by.
        co_return co_await native->shell(keyDir, serial, command);
    } catch (...) {
        co_return AdbResult::failure(errorText(std::current_exception()));
    }
}

QCoro::Task<QByteArray> readHeadOn(Native native, QString keyDir, QString serial, QString path, quint64 limit)
{
    try {
        co_return co_await native->readHead(keyDir, serial, path, limit);
    } catch (...) {
        // The caller cannot tell this from the head of an empty file.
        co_return QByteArray();
    }
}

QCoro::Task<AdbResult> pushOn(Native native, QString keyDir, QString serial, QString local, QString phone)
{
    try {
        co_await native->push(keyDir, serial, local, phone);
        // Reached only when the push threw nothing, which is what counts as success.
        co_return AdbResult{0, QString(), QString()};
    } catch (...) {
        co_return AdbResult::failure(errorText(std::current_exception()));
    }
}

QCoro::Task<void> disconnectAll()
{
    try {
        co_await bridge::api_adb::adbDisconnectAll();
    } catch (...) {
        // Nothing to do at exit about a connection that did not close.
    }
}

} // namespace

AdbClient::AdbClient(QString keyDirectory, std::shared_ptr<AdbNative> native)
    : _keyDirectory(std::move(keyDirectory))
    , _native(native ? std::move(native) : BridgeAdbNative::instance())
{
}

QCoro::Task<AdbDeviceList> AdbClient::devices() const
{
    // Not a coroutine itself, so no frame holds `this`; the members are copied into pollDevices()
    // during this call.
    return pollDevices(_native, _keyDirectory);
}

QCoro::Task<AdbAvailability> AdbClient::availability(QString serial) const
{
    return availabilityOn(_native, _keyDirectory, std::move(serial));
}

QCoro::Task<AdbResult> AdbClient::shell(QString serial, QString command) const
{
    return shellOn(_native, _keyDirectory, std::move(serial), std::move(command));
}

QCoro::Task<QByteArray> AdbClient::readHead(QString serial, QString path, quint64 byteLimit) const
{
    return readHeadOn(_native, _keyDirectory, std::move(serial), std::move(path), byteLimit);
}

std::unique_ptr<bridge::NativeByteStream> AdbClient::readFile(const QString& serial, const QString& path) const
{
    // Nothing is caught here, so an error on opening the stream reaches the caller directly.
    return bridge::api_adb::adbPullStream(_keyDirectory, serial, path);
}

QCoro::Task<AdbResult> AdbClient::pushFile(QString serial, QString localPath, QString phonePath) const
{
    return pushOn(_native, _keyDirectory, std::move(serial), std::move(localPath), std::move(phonePath));
}

QCoro::Task<void> AdbClient::shutdown() const
{
    return disconnectAll();
}

QString AdbClient::describe() const
{
    return QStringLiteral("adb: native (no binary, no server), keys in ") + _keyDirectory;
}

AdbDeviceList AdbClient::group(const QList<AdbDeviceRecord>& records)
{
    AdbDeviceList poll;
    // The pointers lead into `poll`, so filling a list fills the result. Records A ready, B
    // deviceUnauthorized, C ready give ready = [A, C] and unauthorized = [B]. A state without a
    // row here would be dropped, and a repeated serial is kept twice.
    const std::array<std::pair<AdbAvailability, QStringList*>, 6> lists{{
        {AdbAvailability::ready, &poll.ready},
        {AdbAvailability::deviceUnauthorized, &poll.unauthorized},
        {AdbAvailability::noPermissions, &poll.noPermissions},
        {AdbAvailability::heldByAnotherProgram, &poll.held},
        {AdbAvailability::lockedByOs, &poll.lockedByOs},
        {AdbAvailability::unreachable, &poll.unreachable},
    }};
    for (const auto& record : records) {
        for (const auto& [availability, list] : lists) {
            if (record.state == availability)
                list->append(record.serial);
        }
    }
    return poll;
}

QString AdbClient::defaultKeyDirectory()
{
    return adb_paths::keyDirectoryFor(QProcessEnvironment::systemEnvironment(), adb_paths::accountHome(),
        QDir::tempPath(), static_cast<uint>(::geteuid()));
}

} // namespace tavelo::usb
