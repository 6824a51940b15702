import QtQuick
import Tavelo.Kit

// Drawn once under the launch splash while the views are being made: one of each kind of thing the first page draws
// (text in the kit's weights, rounded, bordered and plain rectangles, a translucent one, a glyph, a clipped layer).
// The renderer makes and compiles its programs for them in that frame, beside the views' making, instead of in the
// shell's first frame. Never seen: the splash, drawn opaque above it, hides it, and it goes once that frame is synced.
Item {
    width: 120
    height: 200

    Column {
        Text { text: "Aa"; color: Theme.textPrimary; font.pixelSize: Theme.fontBody }
        Text { text: "Aa"; color: Theme.textSecondary; font.pixelSize: Theme.fontSmall; font.weight: Font.Medium }
        Text { text: "Aa"; color: Theme.textPrimary; font.pixelSize: Theme.fontBody; font.weight: Font.DemiBold }
        Rectangle {
            width: 40
            height: 20
            radius: Theme.borderRadiusSm
            color: Theme.surfaceColor
            border.width: 1
            border.color: Theme.dividerColor
        }
        Rectangle { width: 40; height: 20; radius: Theme.borderRadiusLg; color: Theme.primaryColor }
        Rectangle { width: 40; height: 20; color: Theme.surfaceColor }
        Rectangle { width: 40; height: 20; color: Theme.hoverOverlay }
        Item {
            width: 20
            height: 20
            clip: true
            Rectangle { width: 40; height: 40; radius: Theme.borderRadiusSm; color: Theme.dividerColor }
        }
        GlyphImage { name: "refresh"; color: Theme.textSecondary }
    }
}
