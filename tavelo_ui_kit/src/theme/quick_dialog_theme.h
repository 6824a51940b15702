#pragma once

class QQuickWindow;

namespace tavelo::kit {

// Qt Quick's own file and folder dialogs take their colours from the palette (which follows the theme, see
// useKitStyle), all but their path bar: a plain rectangle, white in any theme, under the path's flat buttons. Each
// time such a dialog opens in `window` its path bar is painted in the theme's input fill, so the path reads in the
// dark theme as in the light one. Call once per window, before its dialogs open.
void followThemeInQuickDialogs(QQuickWindow& window);

} // namespace tavelo::kit
