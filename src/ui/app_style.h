#pragma once

#include <QString>

// The application style sheet and small helpers for writing widget-level styles with the
// palette tokens of ui/palette.h.
namespace style {

// The application-wide style sheet: the default look of every standard widget class.
// Set once on the application object, after the Fusion style, before any window is built.
QString application_style_sheet();

// A palette colour ("#rrggbb") at the given opacity, as "rgba(r,g,b,a)".
QString rgba(const char *hex, double opacity);

// White at the given opacity, as "rgba(255,255,255,a)".
QString white(double opacity);

// A `font-size` value for a size in pixels. Style sheets only take whole pixel sizes, so a
// fractional size is given in points instead (0.75 pt per pixel at the standard 96 dpi).
QString font_size(double px);

} // namespace style
