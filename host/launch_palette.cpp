/*
 * Chooses the launch colours and the splash's texts from stored preferences, before the App draws.
 * The theme preference wins where it names a mode; otherwise the answer comes from a blocking
 * D-Bus call to the settings portal, and silence there means light. The palette is computed once
 * and shared, while the text functions are plain lookups by language code.
 */
#include "launch_palette.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace tavelo::host {

// The order is that of the fields: background, primary text, secondary text.
LaunchPalette LaunchPalette::dark()
{
    return {QColor(30, 33, 38), QColor(223, 225, 229), QColor(154, 160, 169)};
}

LaunchPalette LaunchPalette::light()
{
    return {QColor(247, 248, 250), QColor(30, 31, 34), QColor(92, 99, 112)};
}

LaunchPalette resolveLaunchPalette(std::optional<qint64> themeMode, bool systemDark)
{
    // An empty optional equals no number, so a missing preference fails both tests and reaches the
    // system's setting.
    if (themeMode == 1)
        return LaunchPalette::light();
    if (themeMode == 2)
        return LaunchPalette::dark();
    return systemDark ? LaunchPalette::dark() : LaunchPalette::light();
}

QString launchStatusText(const std::optional<QString>& language)
{
    // Only the bare code matches: "de_DE" gets the English text, just as a missing language does.
    const QString code = language.value_or(QStringLiteral("en"));
    if (code == QLatin1String("de"))
        return QStringLiteral("Wird gestartet…");
    if (code == QLatin1String("es"))
        return QStringLiteral("Iniciando…");
    if (code == QLatin1String("fr"))
        return QStringLiteral("Démarrage…");
    if (code == QLatin1String("nl"))
        return QStringLiteral("Wordt gestart…");
    if (code == QLatin1String("pt"))
        return QStringLiteral("A iniciar…");
    return QStringLiteral("Starting up…");
}

// Covers the same codes as launchStatusText. A language added to only one of them would make the
// splash switch language when a wait begins or ends. The minute named in the hints is plain text,
// tied to no constant here.
KeyringWaitText launchKeyringWaitText(const std::optional<QString>& language)
{
    const QString code = language.value_or(QStringLiteral("en"));
    if (code == QLatin1String("de"))
        return {QStringLiteral("Warten auf den Schlüsselbund des Systems…"),
            QStringLiteral("Beantworten Sie seine Passwortabfrage, um fortzufahren. Ohne Antwort startet Tavelo "
                           "Transfer innerhalb einer Minute mit einer vorübergehenden Identität.")};
    if (code == QLatin1String("es"))
        return {QStringLiteral("Esperando al llavero del sistema…"),
            QStringLiteral("Responde a su solicitud de contraseña para continuar. Sin respuesta, Tavelo Transfer se "
                           "inicia en menos de un minuto con una identidad temporal.")};
    if (code == QLatin1String("fr"))
        return {QStringLiteral("En attente du trousseau du système…"),
            QStringLiteral("Répondez à sa demande de mot de passe pour continuer. Sans réponse, Tavelo Transfer "
                           "démarre d'ici une minute avec une identité temporaire.")};
    if (code == QLatin1String("nl"))
        return {QStringLiteral("Wachten op de sleutelhanger van het systeem…"),
            QStringLiteral("Beantwoord de wachtwoordvraag om verder te gaan. Zonder antwoord start Tavelo Transfer "
                           "binnen een minuut met een tijdelijke identiteit.")};
    if (code == QLatin1String("pt"))
        return {QStringLiteral("Aguardando o chaveiro do sistema…"),
            QStringLiteral("Responda ao pedido de senha para continuar. Sem resposta, o Tavelo Transfer inicia em "
                           "até um minuto com uma identidade temporária.")};
    return {QStringLiteral("Waiting for the system keyring…"),
        QStringLiteral("Answer its password prompt to go on. Without an answer Tavelo Transfer starts within a "
                       "minute, with a temporary identity.")};
}

// Keeps "no answer" apart from "not dark", so the caller decides what silence means.
std::optional<bool> readPortalPrefersDark(const QDBusConnection& connection, int timeoutMs)
{
    QDBusConnection bus = connection;
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage read = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Settings"),
        QStringLiteral("Read"));
    read << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // Blocks the calling thread without running its event loop, so nothing is painted from that
    // thread meanwhile; timeoutMs bounds that pause.
    const QDBusMessage reply = bus.call(read, QDBus::Block, timeoutMs);
    // A timeout or a missing portal service comes back as an error message, not as a reply.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // The portal wraps the value in one variant, older portals in two.
    QVariant value = reply.arguments().constFirst();
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    // In the portal's scheme 0 is no preference and 2 is prefer-light; both give false.
    return scheme == 1;
}

bool systemPrefersDark()
{
    return readPortalPrefersDark(QDBusConnection::sessionBus(), kPortalReadLimitMs).value_or(false);
}

const LaunchPalette& launchPalette(const PreferenceStore& prefs)
{
    // The static is initialised on the first call, and prefs passed later are ignored, so a theme
    // changed while running doesn't alter it. systemPrefersDark() is an argument and so is
    // evaluated even when themeMode already decides: the first call can wait up to 300 ms for the
    // portal in every mode.
    static const LaunchPalette palette
        = resolveLaunchPalette(prefs.getInt(QStringLiteral("themeMode")), systemPrefersDark());
    return palette;
}

} // namespace tavelo::host
