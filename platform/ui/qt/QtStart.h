#pragma once

#include <memory>

#include "platform/ui/FrontEnd.h"

namespace dbu::ui {

// The Qt front end when an interactive Qt platform really opens its display; null when
// Qt would not start (no server, a wrong WAYLAND_DISPLAY, a missing plugin) or would only
// draw where nobody sees it (offscreen, minimal).
std::unique_ptr<FrontEnd> StartQtFrontEnd();

}  // namespace dbu::ui
