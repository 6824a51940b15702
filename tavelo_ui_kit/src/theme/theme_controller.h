#pragma once

#include "theme/design_tokens.h"
#include "theme/theme_data.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QQmlEngine;
class QJSEngine;

namespace tavelo::kit {

class SystemAppearance;

// The toolkit's theme-mode value; stored as 0, 1, 2.
enum class ThemeMode { system = 0, light = 1, dark = 2 };
// A stored index as a mode: 0 system, 1 light, 2 dark; anything else reads as system.
ThemeMode themeModeFromIndex(qint64 index);

// Builds (or finds) the theme of a brightness with an accent. The application installs its own cached factory.
using ThemeFactory = std::function<std::shared_ptr<const ThemeData>(Brightness, const QString& accent)>;

// The theme in force, as QML sees it (the singleton `Theme` of the module Tavelo.Kit). Its properties change
// together (one `themeChanged`) when the mode, the accent or, in mode system, the desktop's preference changes.
//
// Components read colours only through these properties and functions. A binding that calls one of the functions
// must also read `revision` (e.g. `color: theme.revision, theme.cardBackground(...)`), so that it is re-evaluated
// when the theme changes.
class ThemeController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON

    Q_PROPERTY(int mode READ modeIndex WRITE setModeIndex NOTIFY modeChanged)
    Q_PROPERTY(QString accent READ accent WRITE setAccent NOTIFY accentChanged)
    Q_PROPERTY(int revision READ revision NOTIFY themeChanged)
    Q_PROPERTY(bool isDark READ isDark NOTIFY themeChanged)

    // ThemeColorExtension
    Q_PROPERTY(QColor textPrimary READ textPrimary NOTIFY themeChanged)
    Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY themeChanged)
    Q_PROPERTY(QColor textHint READ textHint NOTIFY themeChanged)
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY themeChanged)
    Q_PROPERTY(QColor borderColorStrong READ borderColorStrong NOTIFY themeChanged)
    Q_PROPERTY(QColor primaryColor READ primaryColor NOTIFY themeChanged)
    Q_PROPERTY(QColor onPrimaryColor READ onPrimaryColor NOTIFY themeChanged)
    Q_PROPERTY(QColor hoverOverlay READ hoverOverlay NOTIFY themeChanged)
    // AppColors
    Q_PROPERTY(QColor pressOverlay READ pressOverlay NOTIFY themeChanged)
    Q_PROPERTY(QColor selectedOverlay READ selectedOverlay NOTIFY themeChanged)
    // StatusColorExtension
    Q_PROPERTY(QColor statusInfo READ statusInfo NOTIFY themeChanged)
    Q_PROPERTY(QColor statusSuccess READ statusSuccess NOTIFY themeChanged)
    Q_PROPERTY(QColor statusWarning READ statusWarning NOTIFY themeChanged)
    Q_PROPERTY(QColor statusError READ statusError NOTIFY themeChanged)
    // Surfaces and other theme roles
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY themeChanged)
    Q_PROPERTY(QColor surfaceColor READ surfaceColor NOTIFY themeChanged)
    Q_PROPERTY(QColor chromeColor READ chromeColor NOTIFY themeChanged)
    Q_PROPERTY(QColor dividerColor READ dividerColor NOTIFY themeChanged)
    Q_PROPERTY(QColor iconColor READ iconColor NOTIFY themeChanged)
    Q_PROPERTY(QColor errorColor READ errorColor NOTIFY themeChanged)
    // DesktopTokens
    Q_PROPERTY(qreal borderRadiusXs READ borderRadiusXs CONSTANT)
    Q_PROPERTY(qreal borderRadiusSm READ borderRadiusSm CONSTANT)
    Q_PROPERTY(qreal borderRadiusMd READ borderRadiusMd CONSTANT)
    Q_PROPERTY(qreal borderRadiusLg READ borderRadiusLg CONSTANT)
    Q_PROPERTY(qreal borderRadiusXl READ borderRadiusXl CONSTANT)
    // SignalColors
    Q_PROPERTY(QColor dangerColor READ dangerColor CONSTANT)
    Q_PROPERTY(QColor successColor READ successColor CONSTANT)
    Q_PROPERTY(QColor warningColor READ warningColor CONSTANT)
    // TypeScale
    Q_PROPERTY(qreal fontMicro READ fontMicro CONSTANT)
    Q_PROPERTY(qreal fontCaption READ fontCaption CONSTANT)
    Q_PROPERTY(qreal fontSmall READ fontSmall CONSTANT)
    Q_PROPERTY(qreal fontBody READ fontBody CONSTANT)
    Q_PROPERTY(qreal fontBodyLarge READ fontBodyLarge CONSTANT)
    Q_PROPERTY(qreal fontSubtitle READ fontSubtitle CONSTANT)
    Q_PROPERTY(qreal fontTitle READ fontTitle CONSTANT)
    Q_PROPERTY(qreal fontHeadline READ fontHeadline CONSTANT)
    Q_PROPERTY(qreal fontHeadlineLarge READ fontHeadlineLarge CONSTANT)
    Q_PROPERTY(qreal fontDisplaySmall READ fontDisplaySmall CONSTANT)
    Q_PROPERTY(qreal fontDisplay READ fontDisplay CONSTANT)
    Q_PROPERTY(qreal fontDisplayLarge READ fontDisplayLarge CONSTANT)

public:
    // `factory` empty: the kit's base theme with the accent applied, built on each change. Deliberately not
    // default-constructible: QML would then build a second controller of its own instead of calling create().
    explicit ThemeController(ThemeFactory factory, QString accent = defaultKitAccent(), QObject* parent = nullptr);
    ~ThemeController() override;

    // The process-wide controller behind the QML singleton; created on first use with the kit's defaults and the
    // desktop's appearance portal. The application configures it (factory, accent, mode) before loading QML.
    static ThemeController* instance();
    static ThemeController* create(QQmlEngine*, QJSEngine*);
    static QString defaultKitAccent() { return QStringLiteral("#F4A62A"); }

    void setFactory(ThemeFactory factory);
    // Not owned; nullptr reads as light.
    void setSystemAppearance(SystemAppearance* appearance);

    ThemeMode mode() const { return _mode; }
    void setMode(ThemeMode mode);
    int modeIndex() const { return static_cast<int>(_mode); }
    void setModeIndex(int index) { setMode(themeModeFromIndex(index)); }
    QString accent() const { return _accent; }
    void setAccent(const QString& accent);

    // The theme in force; never null.
    std::shared_ptr<const ThemeData> current() const { return _theme; }
    Brightness brightness() const { return _theme->scheme.brightness; }
    int revision() const { return _revision; }
    bool isDark() const { return _theme->isDark(); }

    QColor textPrimary() const;
    QColor textSecondary() const;
    QColor textHint() const;
    QColor borderColor() const;
    QColor borderColorStrong() const;
    QColor primaryColor() const;
    QColor onPrimaryColor() const;
    QColor hoverOverlay() const;
    QColor pressOverlay() const;
    QColor selectedOverlay() const;
    QColor statusInfo() const;
    QColor statusSuccess() const;
    QColor statusWarning() const;
    QColor statusError() const;
    QColor pageBackground() const;
    QColor surfaceColor() const;
    QColor chromeColor() const;
    QColor dividerColor() const;
    // The theme's icon colour, or #9AA0A9 when the theme sets none.
    QColor iconColor() const;
    QColor errorColor() const;
    static qreal borderRadiusXs() { return DesktopTokens::borderRadiusXs; }
    static qreal borderRadiusSm() { return DesktopTokens::borderRadiusSm; }
    static qreal borderRadiusMd() { return DesktopTokens::borderRadiusMd; }
    static qreal borderRadiusLg() { return DesktopTokens::borderRadiusLg; }
    static qreal borderRadiusXl() { return DesktopTokens::borderRadiusXl; }
    static QColor dangerColor() { return SignalColors::danger(); }
    static QColor successColor() { return SignalColors::success(); }
    static QColor warningColor() { return SignalColors::warning(); }
    static qreal fontMicro() { return TypeScale::micro; }
    static qreal fontCaption() { return TypeScale::caption; }
    static qreal fontSmall() { return TypeScale::small; }
    static qreal fontBody() { return TypeScale::body; }
    static qreal fontBodyLarge() { return TypeScale::bodyLarge; }
    static qreal fontSubtitle() { return TypeScale::subtitle; }
    static qreal fontTitle() { return TypeScale::title; }
    static qreal fontHeadline() { return TypeScale::headline; }
    static qreal fontHeadlineLarge() { return TypeScale::headlineLarge; }
    static qreal fontDisplaySmall() { return TypeScale::displaySmall; }
    static qreal fontDisplay() { return TypeScale::display; }
    static qreal fontDisplayLarge() { return TypeScale::displayLarge; }

    // Component rules (component_style.h), for the theme in force. Enumerations are passed as their integers.
    Q_INVOKABLE QColor cardBackground(int surface, int emphasis, bool selected) const;
    Q_INVOKABLE qreal cardBorderWidth(bool selected, bool outlined) const;
    Q_INVOKABLE QColor cardBorderColor(bool selected, bool outlined) const;
    Q_INVOKABLE qreal cardDefaultInset(int emphasis) const;
    Q_INVOKABLE bool optionGroupIsSegmented(int layout, int optionCount) const;
    Q_INVOKABLE QColor optionBackground(bool selected, bool hovered) const;
    Q_INVOKABLE QColor optionForeground(bool selected) const;
    Q_INVOKABLE QColor interactionOverlay(bool hovered, bool pressed) const;
    Q_INVOKABLE QColor alertToneColor(int tone) const;
    Q_INVOKABLE QColor badgeForeground(int tone) const;
    Q_INVOKABLE QColor badgeBackground(int tone) const;

Q_SIGNALS:
    void modeChanged();
    void accentChanged();
    void themeChanged();

private:
    void rebuild();
    Brightness effectiveBrightness() const;

    ThemeFactory _factory;
    QString _accent;
    ThemeMode _mode = ThemeMode::system;
    QPointer<SystemAppearance> _appearance;
    QMetaObject::Connection _appearanceConnection;
    std::shared_ptr<const ThemeData> _theme;
    int _revision = 0;
};

} // namespace tavelo::kit
