#pragma once

#include "theme/theme_data.h"

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QJSEngine;

namespace tavelo::kit {

class ThemeController;

namespace ButtonKind {
Q_NAMESPACE
QML_ELEMENT
// Filled: the accent fill (a highlighted Button); Flat: text buttons (a flat Button); Tonal: a plain Button;
// Icon: tool buttons.
enum Value { Filled, Flat, Tonal, Icon };
Q_ENUM_NS(Value)
} // namespace ButtonKind

// The colours of a button of a kind in a state; rules over the theme's button styles.
QColor buttonBackground(const ThemeData& theme, ButtonKind::Value kind, bool enabled);
QColor buttonForeground(const ThemeData& theme, ButtonKind::Value kind, bool enabled);
// Press beats hover; transparent when neither or when the style has no overlay.
QColor buttonOverlay(const ThemeData& theme, ButtonKind::Value kind, bool hovered, bool pressed);
// The border of a text input: the focused border (accent, 1.5 px) when focused, the error border when in error
// (1.5 px when also focused), else none (width 0).
QColor inputBorderColor(const ThemeData& theme, bool focused, bool error);
qreal inputBorderWidth(const ThemeData& theme, bool focused, bool error);
// The scrollbar thumb: accent while pressed, 80 % while hovered, 45 % otherwise.
QColor scrollbarThumb(const ThemeData& theme, bool hovered, bool pressed);
// Checkboxes and switches.
QColor checkboxBorder(const ThemeData& theme, bool enabled);
QColor switchTrack(const ThemeData& theme, bool checked, bool enabled);
QColor switchTrackBorder(const ThemeData& theme, bool checked, bool enabled);
QColor switchThumb(const ThemeData& theme, bool checked, bool enabled);

// The theme as a palette, for what Qt draws from the palette rather than from the kit's style (the file and folder
// dialogs of Qt Quick paint their surfaces from window, light, midlight, dark and button and their rows' text from
// text): surfaces in the dialog colour, lines in the border colours, text on the surface, the accent as highlight
// (the rows it tints keep the surface's text).
QPalette themePalette(const ThemeData& theme);

// The component settings of the theme in force for the kit's control style (module Tavelo.Style) and the kit's
// own components: the singleton `ControlTheme` of Tavelo.Kit. Everything changes with Theme's `themeChanged`;
// bindings that call a function also read `revision`.
class ControlTheme final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    // Buttons (shared shape and text)
    Q_PROPERTY(qreal buttonTextSize READ buttonTextSize NOTIFY changed)
    Q_PROPERTY(int buttonTextWeight READ buttonTextWeight NOTIFY changed)
    Q_PROPERTY(qreal buttonLetterSpacing READ buttonLetterSpacing NOTIFY changed)
    Q_PROPERTY(qreal buttonPaddingH READ buttonPaddingH NOTIFY changed)
    Q_PROPERTY(qreal buttonPaddingV READ buttonPaddingV NOTIFY changed)
    Q_PROPERTY(qreal buttonMinHeight READ buttonMinHeight NOTIFY changed)
    Q_PROPERTY(qreal buttonRadius READ buttonRadius NOTIFY changed)
    Q_PROPERTY(int buttonAnimationMs READ buttonAnimationMs NOTIFY changed)
    Q_PROPERTY(qreal iconButtonPadding READ iconButtonPadding NOTIFY changed)
    Q_PROPERTY(qreal iconButtonMinSize READ iconButtonMinSize NOTIFY changed)
    Q_PROPERTY(qreal iconButtonRadius READ iconButtonRadius NOTIFY changed)
    Q_PROPERTY(qreal menuButtonMinHeight READ menuButtonMinHeight NOTIFY changed)
    // Text inputs
    Q_PROPERTY(QColor inputFill READ inputFill NOTIFY changed)
    Q_PROPERTY(QColor inputText READ inputText NOTIFY changed)
    Q_PROPERTY(QColor inputHint READ inputHint NOTIFY changed)
    Q_PROPERTY(qreal inputTextSize READ inputTextSize NOTIFY changed)
    Q_PROPERTY(qreal inputHintSize READ inputHintSize NOTIFY changed)
    Q_PROPERTY(qreal inputRadius READ inputRadius NOTIFY changed)
    Q_PROPERTY(qreal inputPaddingH READ inputPaddingH NOTIFY changed)
    Q_PROPERTY(qreal inputPaddingV READ inputPaddingV NOTIFY changed)
    Q_PROPERTY(QColor selectionColor READ selectionColor NOTIFY changed)
    Q_PROPERTY(QColor cursorColor READ cursorColor NOTIFY changed)
    // Checkboxes and switches
    Q_PROPERTY(qreal checkboxRadius READ checkboxRadius NOTIFY changed)
    Q_PROPERTY(QColor checkedFill READ checkedFill NOTIFY changed)
    Q_PROPERTY(QColor checkMark READ checkMark NOTIFY changed)
    // Scrollbars
    Q_PROPERTY(qreal scrollbarThickness READ scrollbarThickness NOTIFY changed)
    Q_PROPERTY(qreal scrollbarHoveredThickness READ scrollbarHoveredThickness NOTIFY changed)
    Q_PROPERTY(qreal scrollbarRadius READ scrollbarRadius NOTIFY changed)
    Q_PROPERTY(qreal scrollbarMargin READ scrollbarMargin NOTIFY changed)
    Q_PROPERTY(qreal scrollbarMinThumb READ scrollbarMinThumb NOTIFY changed)
    // Progress bars, busy indicators (the accent on the border-coloured track; a circular one has no track)
    Q_PROPERTY(QColor progressFill READ progressFill NOTIFY changed)
    Q_PROPERTY(QColor progressTrack READ progressTrack NOTIFY changed)
    Q_PROPERTY(qreal progressThickness READ progressThickness CONSTANT)
    // List rows: the theme's selected-row background, else the on-surface wash (6 % light, 8 % dark)
    Q_PROPERTY(QColor rowSelectedFill READ rowSelectedFill NOTIFY changed)
    // Tooltips
    Q_PROPERTY(QColor tooltipBackground READ tooltipBackground NOTIFY changed)
    Q_PROPERTY(QColor tooltipText READ tooltipText NOTIFY changed)
    Q_PROPERTY(qreal tooltipRadius READ tooltipRadius NOTIFY changed)
    Q_PROPERTY(qreal tooltipTextSize READ tooltipTextSize NOTIFY changed)
    Q_PROPERTY(int tooltipWaitMs READ tooltipWaitMs NOTIFY changed)
    Q_PROPERTY(int tooltipShowMs READ tooltipShowMs NOTIFY changed)
    // Dialogs and menus
    Q_PROPERTY(QColor dialogColor READ dialogColor NOTIFY changed)
    Q_PROPERTY(qreal dialogRadius READ dialogRadius NOTIFY changed)
    Q_PROPERTY(int dialogElevation READ dialogElevation NOTIFY changed)
    Q_PROPERTY(qreal dialogTitleSize READ dialogTitleSize NOTIFY changed)
    Q_PROPERTY(int dialogTitleWeight READ dialogTitleWeight NOTIFY changed)
    Q_PROPERTY(QColor menuColor READ menuColor NOTIFY changed)
    Q_PROPERTY(qreal menuRadius READ menuRadius NOTIFY changed)
    Q_PROPERTY(int menuElevation READ menuElevation NOTIFY changed)
    Q_PROPERTY(QColor modalDim READ modalDim NOTIFY changed)
    // Text
    Q_PROPERTY(qreal bodySize READ bodySize NOTIFY changed)
    // The kit's plain title strip
    Q_PROPERTY(QColor titleStripColor READ titleStripColor NOTIFY changed)

public:
    // `theme` nullptr: the process-wide ThemeController. Not owned.
    explicit ControlTheme(ThemeController* theme = nullptr, QObject* parent = nullptr);

    static ControlTheme* create(QQmlEngine*, QJSEngine*);

    int revision() const { return _revision; }

    qreal buttonTextSize() const { return t().filledButton.textSize; }
    int buttonTextWeight() const { return t().filledButton.textWeight; }
    qreal buttonLetterSpacing() const { return t().filledButton.letterSpacing; }
    qreal buttonPaddingH() const { return t().filledButton.padding.left(); }
    qreal buttonPaddingV() const { return t().filledButton.padding.top(); }
    qreal buttonMinHeight() const { return t().filledButton.minHeight; }
    qreal buttonRadius() const { return t().filledButton.radius; }
    int buttonAnimationMs() const { return t().filledButton.animationMs; }
    qreal iconButtonPadding() const { return t().iconButton.padding; }
    qreal iconButtonMinSize() const { return t().iconButton.minSize; }
    qreal iconButtonRadius() const { return t().iconButton.radius; }
    qreal menuButtonMinHeight() const { return t().menuButtonMinHeight; }

    QColor inputFill() const { return t().input.fill; }
    QColor inputText() const { return t().scheme.onSurface; }
    QColor inputHint() const { return t().input.hintColor; }
    qreal inputTextSize() const { return t().text.bodyMedium.size; }
    qreal inputHintSize() const { return t().input.hintSize; }
    qreal inputRadius() const { return t().input.radius; }
    qreal inputPaddingH() const { return t().input.contentPadding.left(); }
    qreal inputPaddingV() const { return t().input.contentPadding.top(); }
    QColor selectionColor() const { return t().selectionColor; }
    QColor cursorColor() const { return t().cursorColor; }

    qreal checkboxRadius() const { return t().checkboxRadius; }
    QColor checkedFill() const { return t().scheme.primary; }
    QColor checkMark() const { return t().scheme.onPrimary; }

    qreal scrollbarThickness() const { return t().scrollbar.thickness; }
    qreal scrollbarHoveredThickness() const { return t().scrollbar.hoveredThickness; }
    qreal scrollbarRadius() const { return t().scrollbar.radius; }
    qreal scrollbarMargin() const { return t().scrollbar.crossAxisMargin; }
    qreal scrollbarMinThumb() const { return t().scrollbar.minThumbLength; }

    QColor progressFill() const { return t().scheme.primary; }
    QColor progressTrack() const { return t().progressLinearTrack; }
    static qreal progressThickness() { return 4; }
    QColor rowSelectedFill() const
    {
        const QColor own = t().listTile.selectedBackground;
        return own.isValid() ? own : withOpacity(t().scheme.onSurface, t().isDark() ? 0.08 : 0.06);
    }

    QColor tooltipBackground() const { return t().tooltip.background; }
    QColor tooltipText() const { return t().tooltip.text; }
    qreal tooltipRadius() const { return t().tooltip.radius; }
    qreal tooltipTextSize() const { return t().tooltip.textSize; }
    int tooltipWaitMs() const { return t().tooltip.waitMs; }
    int tooltipShowMs() const { return t().tooltip.showMs; }

    QColor dialogColor() const { return t().dialog.color; }
    qreal dialogRadius() const { return t().dialog.radius; }
    int dialogElevation() const { return t().dialog.elevation; }
    qreal dialogTitleSize() const { return t().dialogTitle.size; }
    int dialogTitleWeight() const { return t().dialogTitle.weight; }
    QColor menuColor() const { return t().popupMenu.color; }
    qreal menuRadius() const { return t().popupMenu.radius; }
    int menuElevation() const { return t().popupMenu.elevation; }
    // The shade behind a modal dialog: black 54 %.
    QColor modalDim() const { return withOpacity(Qt::black, 0.54); }

    qreal bodySize() const { return t().text.bodyMedium.size; }
    // #24272D dark, #F0F1F4 light.
    QColor titleStripColor() const { return t().isDark() ? QColor(0x24272D) : QColor(0xF0F1F4); }

    Q_INVOKABLE QColor buttonBackground(int kind, bool enabled) const;
    Q_INVOKABLE QColor buttonForeground(int kind, bool enabled) const;
    Q_INVOKABLE QColor buttonOverlay(int kind, bool hovered, bool pressed) const;
    Q_INVOKABLE QColor inputBorderColor(bool focused, bool error) const;
    Q_INVOKABLE qreal inputBorderWidth(bool focused, bool error) const;
    Q_INVOKABLE QColor scrollbarThumb(bool hovered, bool pressed) const;
    Q_INVOKABLE QColor checkboxBorder(bool enabled) const;
    Q_INVOKABLE QColor switchTrack(bool checked, bool enabled) const;
    Q_INVOKABLE QColor switchTrackBorder(bool checked, bool enabled) const;
    Q_INVOKABLE QColor switchThumb(bool checked, bool enabled) const;

Q_SIGNALS:
    void changed();

private:
    const ThemeData& t() const;

    QPointer<ThemeController> _theme;
    int _revision = 0;
};

} // namespace tavelo::kit
