#pragma once

// The WebDAV drive of one phone (compliance classes 1 and 2) on the loopback interface, for the file manager to
// mount.
//
//   DavServer server(fileSystem, QStringLiteral("Pixel 7"));
//   if (const Status started = co_await server.start(); !started) ... started.error()
//   mount(server.mountUrl(), DavServer::kUser, server.password());  // password on the mounter's stdin only
//
// Every request is answered from the file system, anchored at its root; the server keeps no copy of a file. GET
// streams the pull into the answer (a pull that fails part-way cuts the connection, so the client sees a short
// body); PUT streams the request body into the file system's staged write.
//
// Every change of the phone (PUT, MKCOL, DELETE, MOVE, COPY, and LOCK, which may create a file) runs as one ordered
// step with every other change of an overlapping path (the same path, one above or below it): its conditions and
// locks are checked, and "created or replaced" is decided, inside the step that makes the change. A PUT streams its
// body to a staging file first (the file system keeps it where no COPY or MOVE of a folder reaches) and takes the
// step only to put it in place, so a lock granted or a change made while it uploads binds it: 412 or 423, and the
// staged bytes are removed.
//
// The phone's storage ignores letter case, and so does the server wherever it compares paths (overlaps, ordered
// steps, locks and tags, by AndroidPath::caseKey). A MOVE onto another spelling of the source is a rename of that
// entry (AndroidFileSystem::rename: nothing is removed, nothing else replaced); a COPY onto it is refused (403) like
// a COPY onto itself.
//
// Locks are exclusive (a LOCK asking for a shared one gets 422); a change needs the tokens, in its If header, of every
// lock it touches (DavLockManager::protecting), else 423; so does the LOCK of an unmapped URL, which creates a member
// of a possibly locked folder; a deep LOCK is refused while something below it is locked.
// GET, HEAD and PROPFIND carry an ETag made of the path's generation (moved on by every change this server makes),
// the modification time and the size; it is weak (W/, with a value of its own) while the file was modified within
// the last kWeakTagSeconds, since a change in the same second would keep its time. If-Match compares strongly (a weak
// tag never matches), If-None-Match and the If header weakly; they are evaluated on GET, HEAD, PUT, DELETE, MOVE and
// COPY (412; 304 for GET and HEAD; 400 for an If header that does not parse).
// Depth: PROPFIND without Depth is Depth infinity, which a folder refuses (403, propfind-finite-depth); COPY with
// Depth 0 copies a folder without its members, COPY with Depth 1 and MOVE with any Depth but infinity get 400. A
// Destination on another scheme, host or port gets 502; one whose folder does not exist gets 409.
//
// Access: listeners on 127.0.0.1 (and ::1 on the same port when possible) only; requests with browser headers
// (Origin, Sec-Fetch-Site, Sec-Fetch-Mode) or a Host other than a loopback name or the phone's alias get 403; then
// HTTP Basic with the user "tavelo" and a random per-server password (compared in constant time), else 401 with a
// Basic challenge; then every URL must begin with the secret prefix (a random token and the volume name; segments
// compared after percent-decoding), else 404; a path that leaves the root gets 403. Neither the prefix nor the
// password is ever logged. A handler that fails answers 500, or cuts the connection once its answer has begun.

#include "dav_lock_manager.h"

#include "http/http_server.h"
#include "platform/clock.h"
#include "platform/result.h"
#include "usb/domain/android_file_system.h"

#include <qcoro/qcorotask.h>

#include <QHostAddress>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavelo::usb {

// The addresses a host name resolves to; empty when the lookup fails.
using HostResolver = std::function<QCoro::Task<QList<QHostAddress>>(QString name)>;
// The system resolver (any address family).
HostResolver systemHostResolver();

struct DavServerOptions {
    const Clock* clock = nullptr; // the lock table's clock; the system clock when null
    SecureRandomBytes random; // the prefix, password and lock tokens; OpenSSL's generator when empty
    HostResolver resolver; // for the mount host; the system resolver when empty
    http::HttpServerOptions http = defaultHttpOptions();

    // Uploads of any size; everything else as the HTTP layer's defaults.
    static http::HttpServerOptions defaultHttpOptions();
};

class DavServer {
public:
    // Length of the random token that opens every URL path.
    static constexpr int kTokenLength = 11;
    // Length of the per-server password.
    static constexpr int kPasswordLength = 24;
    // A LOCK body larger than this is refused (413).
    static constexpr qint64 kMaxLockBodyBytes = 64 * 1024;
    // The user name of HTTP Basic.
    static inline const QString kUser = QStringLiteral("tavelo");

    DavServer(std::shared_ptr<AndroidFileSystem> fileSystem, QString volumeName, DavServerOptions options = {});
    ~DavServer();
    DavServer(const DavServer&) = delete;
    DavServer& operator=(const DavServer&) = delete;

    // Listens and fixes the prefix, password and mount host for the server's life. Fails when 127.0.0.1 cannot be
    // bound; ::1 is optional. A second call while running does nothing.
    QCoro::Task<Status> start();
    // Releases every lock and closes both listeners, dropping open connections.
    void stop();
    bool isRunning() const;

    // "http://<mount host>:<port>/<prefix>", without a trailing "/"; valid after start.
    QString mountUrl() const;
    // The IPv4 listener's port, 0 when not running.
    quint16 port() const;
    // Whether ::1 is served too.
    bool servesIpv6() const;
    // The Basic password; valid after start. Hand it to the mounter privately, never on a command line.
    QString password() const;

    // The phone's host alias: "Pixel 7 Pro" gives "pixel-7-pro.localhost".
    static QString hostAliasFor(const QString& name);
    // `alias` when every address it resolves to is a loopback address, else "127.0.0.1".
    static QCoro::Task<QString> chooseMountHost(QString alias, HostResolver resolver);
    // The volume name as the last segment of the mount URL: "/", "\", ":", "%", "?" and "#" become blanks, the
    // result is trimmed ("Android" when nothing is left) and percent-encoded as a URI component.
    static QString _urlSafeVolumeName(const QString& name);
    // Finder's side files on foreign volumes (.DS_Store, ._name, ...), matched against a phone path.
    static const QRegularExpression& _appleJunk();
    // The path of a Destination header: the part after the scheme and authority of an absolute URL, or the text
    // itself when it is a path; query and fragment dropped.
    static QString _pathOfUrl(const QString& url);
    // A request's URL path below the secret prefix ("/<token>/<volume>", both segments compared after
    // percent-decoding), still percent-encoded and starting with "/"; none when the prefix does not match.
    static std::optional<QString> _belowPrefix(const QString& urlPath, const QString& token, const QString& volume);

    class Core;

private:
    QString _randomToken(int length) const;

    SecureRandomBytes _random;
    std::shared_ptr<Core> _core;
    HostResolver _resolver;
    http::HttpServerOptions _httpOptions;
    std::unique_ptr<http::HttpServer> _ipv4;
    std::unique_ptr<http::HttpServer> _ipv6;
    QString _mountHost;
    QString _password;
    std::shared_ptr<const bool> _alive = std::make_shared<const bool>(true); // expires with the server
};

} // namespace tavelo::usb
