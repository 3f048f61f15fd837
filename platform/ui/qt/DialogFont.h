#pragma once

#include <QFont>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/DialogUnits.h"

namespace dbu::ui {

// The font that stands for a template's font: DejaVu Sans at its point size (at 96 dpi).
QFont DialogFont(const DialogTemplate& tmpl);

// The dialog base units measured from that font.
BaseUnits MeasureBaseUnits(const QFont& font);

}  // namespace dbu::ui
