#pragma once

#include "tv_kit_localizations_qml.h"

#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tavelo::l10n {

// The kit's texts for QML (the singleton `KitTexts` of Tavelo.Kit): English until the application sets `language`,
// so the kit's tooltips read in English wherever no language was installed.
class KitTexts final : public TvKitLocalizationsQml {
    Q_OBJECT
    QML_NAMED_ELEMENT(KitTexts)
    QML_SINGLETON

public:
    // Not default-constructible, so that QML uses create() (the process-wide texts).
    explicit KitTexts(QObject* parent)
        : TvKitLocalizationsQml(parent)
    {
    }

    static KitTexts* instance();
    static KitTexts* create(QQmlEngine*, QJSEngine*);
};

} // namespace tavelo::l10n
