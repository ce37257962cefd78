#pragma once

// The named colours of the dark theme. Every widget style and rich-text span uses these.
namespace palette {

inline constexpr char BG_BASE[] = "#05060d";
inline constexpr char BG_APP[] = "#090d1c";
inline constexpr char BG_PANEL[] = "#0d1122";
inline constexpr char BG_RAISED[] = "#121729";
inline constexpr char FG[] = "#e7ebf3";
inline constexpr char FG_MUTED[] = "#a4adbf";
inline constexpr char FG_FAINT[] = "#6b7388";
inline constexpr char ACCENT[] = "#9ec7ff";
inline constexpr char ACC_2[] = "#6ea2ff";
inline constexpr char ACC_SOFT[] = "rgba(158,199,255,0.09)";
inline constexpr char ACC_DEEP[] = "#0e1e3a";
inline constexpr char MINT[] = "#b6efd6";
inline constexpr char SUCCESS[] = "#b6efd6";
inline constexpr char DANGER[] = "#c85845";
inline constexpr char DNG_BG[] = "#3a1810";
inline constexpr char WARN[] = "#e6c98a";

} // namespace palette
