#pragma once

#include "theme/theme_data.h"

namespace tavelo::kit {

// The kit's two base themes. Each call builds a new value; callers that need one theme per setting cache it
// themselves (the application's theme factory caches by brightness and accent text).
class AppTheme {
public:
    [[nodiscard]] static ThemeData lightTheme();
    [[nodiscard]] static ThemeData darkTheme();
    [[nodiscard]] static ThemeData base(Brightness brightness);
};

} // namespace tavelo::kit
