#pragma once

#include <QString>

namespace tavelo {

// A file of the application's assets (artwork, licence texts, legal documents), which are installed in
// "<executable dir>/../share/tavelo-transfer/"; relative is for example "assets/branding/app_icon_256.png".
QString appAssetPath(const QString& relative);

} // namespace tavelo
