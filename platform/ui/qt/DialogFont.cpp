#include "platform/ui/qt/DialogFont.h"

#include <QFontMetrics>

namespace dbu::ui {

QFont DialogFont(const DialogTemplate& tmpl) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(PointsToPixels(tmpl.pointSize));
    font.setStyleHint(QFont::SansSerif);
    return font;
}

BaseUnits MeasureBaseUnits(const QFont& font) {
    QFontMetrics metrics(font);
    int alphabet = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return BaseUnitsFromMeasures(alphabet, metrics.height());
}

}  // namespace dbu::ui
