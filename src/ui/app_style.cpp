/*
 * Builds the application-wide Qt style sheet and offers small helpers that turn palette colours,
 * opacities and pixel sizes into style-sheet value text. application_style_sheet concatenates
 * several raw CSS sections, each filled through QString::arg with palette constants or with values
 * from rgba and white. The alpha variants of one colour are computed once and shared between
 * sections. The helpers hold no state, so widget code can call them in any order to write its own
 * sheets.
 */
#include "ui/app_style.h"

#include "ui/palette.h"

#include <QColor>
#include <QLatin1String>

#include <cmath>

namespace style {

// Parses the hex text with QColor and rebuilds it with its decimal channels, for example "#102030"
// at 0.5 gives "rgba(16,32,48,0.5)".
QString rgba(const char *hex, double opacity)
{
    const QColor c(QLatin1String{hex});
    // The opacity uses four significant digits in 'g' form, so 0.25 stays "0.25" and 0.123456
    // becomes "0.1235" with no trailing zeros.
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(opacity, 'g', 4));
}

QString white(double opacity)
{
    // Same opacity formatting as rgba, for the one colour that needs no parsing.
    return QStringLiteral("rgba(255,255,255,%1)").arg(QString::number(opacity, 'g', 4));
}

QString font_size(double px)
{
    // Only whole values take the pixel branch, so 13.0 gives "13px".
    if (std::floor(px) == px)
        return QString::number(int(px)) + QStringLiteral("px");
    // A fractional size is scaled to points, for example 12.5 px becomes 9.375 and gives
    // "9.375pt".
    return QString::number(px * 0.75, 'g', 6) + QStringLiteral("pt");
}

// Later sections need not repeat the base rule: a type selector such as QTextEdit is more specific
// than "*", so its font-size of 12px wins over the base 13px regardless of section order.
QString application_style_sheet()
{
    using namespace palette;
    // Four opacities of the same colour, reused by the entry, check box and frame sections below.
    const QString grey_25 = rgba("#757575", 0.25);
    const QString grey_35 = rgba("#757575", 0.35);
    const QString grey_20 = rgba("#757575", 0.20);
    const QString grey_15 = rgba("#757575", 0.15);

    // Each section is a raw literal whose %1 and %2 are filled by its own arg call; arg with
    // several strings fills every occurrence of %1 with the first and %2 with the second, so one
    // value can style several rules.
    QString css;
    // Base: font, text colour and background of every widget.
    css += QStringLiteral(R"(
* {
    font-family: 'Segoe UI Variable', 'Segoe UI', 'Inter', sans-serif;
    font-size: 13px;
    color: %1;
    outline: none;
}
QWidget, QMainWindow, QDialog { background: %2; }
)").arg(QLatin1String{FG}, QLatin1String{BG_APP});

    // Scroll areas and scroll bars.
    css += QStringLiteral(R"(
QScrollArea { border: none; background: transparent; }
QScrollBar:vertical { background: #0a0e1a; width: 6px; border-radius: 3px; margin: 0; }
QScrollBar:horizontal { background: #0a0e1a; height: 6px; border-radius: 3px; margin: 0; }
QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 30px; }
QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 30px; }
QScrollBar::handle:vertical:hover { background: %2; }
QScrollBar::handle:horizontal:hover { background: #74d1ff; }
QScrollBar::add-line, QScrollBar::sub-line { border: none; background: none; width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)").arg(white(0.12), QLatin1String{ACCENT});

    // Push buttons.
    css += QStringLiteral(R"(
QPushButton {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #252626, stop:1 #1f2020);
    color: #e6e5e5;
    border: none;
    border-radius: 8px;
    padding: 7px 18px;
    font-size: 13px;
}
QPushButton:hover {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #2b2c2c, stop:1 #252626);
    color: #74d1ff;
}
QPushButton:pressed { background: #191a1a; }
QPushButton:disabled { background: #0a0e1a; color: #474848; }
)");

    // Text entry.
    css += QStringLiteral(R"(
QLineEdit {
    background: #0a0e1a;
    border: none;
    border-bottom: 1px solid %1;
    border-radius: 8px;
    padding: 6px 12px 8px 12px;
    min-height: 22px;
    color: #e6e5e5;
    selection-background-color: #004d67;
}
QLineEdit:focus { border-bottom: 1px solid #74d1ff; background: #191a1a; }
QTextEdit, QPlainTextEdit, QTextBrowser {
    background: #0a0e1a;
    border: none;
    border-radius: 8px;
    padding: 8px;
    color: #ababab;
    font-family: 'Cascadia Code', 'Consolas', monospace;
    font-size: 12px;
}
QComboBox {
    background: #0a0e1a;
    border: none;
    border-bottom: 1px solid %1;
    border-radius: 8px;
    padding: 6px 12px 8px 12px;
    min-height: 22px;
    color: #e6e5e5;
}
QComboBox:focus { border-bottom: 1px solid #74d1ff; }
QComboBox::drop-down { border: none; width: 24px; }
QComboBox::down-arrow { width: 10px; height: 10px; }
QComboBox QAbstractItemView {
    background: #191a1a;
    border: none;
    border-radius: 8px;
    selection-background-color: #004d67;
    color: #e6e5e5;
    padding: 4px;
}
)").arg(grey_25);

    // Slider and check box.
    css += QStringLiteral(R"(
QSlider::groove:horizontal { background: #252626; height: 4px; border-radius: 2px; }
QSlider::sub-page:horizontal { background: #7de9ff; height: 4px; border-radius: 2px; }
QSlider::handle:horizontal {
    background: #2b2c2c;
    border: 2px solid #74d1ff;
    width: 14px;
    height: 14px;
    border-radius: 8px;
    margin: -5px 0;
}
QSlider::handle:horizontal:hover { background: %1; }
QCheckBox { color: #e6e5e5; spacing: 8px; background: transparent; }
QCheckBox::indicator {
    width: 16px;
    height: 16px;
    border-radius: 4px;
    border: 1px solid %2;
    background: #0a0e1a;
}
QCheckBox::indicator:checked { background: %1; border: 1px solid #74d1ff; }
QCheckBox::indicator:hover { border: 1px solid #74d1ff; }
)").arg(QLatin1String{ACCENT}, grey_35);

    // Labels, tool bars, trees, headers, progress bars and line frames.
    css += QStringLiteral(R"(
QLabel { background: transparent; color: #e6e5e5; }
QToolBar { background: #0e0e0e; border: none; padding: 6px 12px; spacing: 6px; }
QToolBar::separator { width: 1px; background: %1; margin: 4px; }
QTreeView {
    background: #0a0e1a;
    border: none;
    border-radius: 8px;
    alternate-background-color: #191a1a;
    color: #e6e5e5;
    show-decoration-selected: 1;
}
QTreeView::item { padding: 4px 8px; border-radius: 6px; margin: 1px 4px; }
QTreeView::item:hover { background: #252626; }
QTreeView::item:selected { background: #004d67; color: #74d1ff; }
QTreeView::branch { background: transparent; }
QHeaderView::section {
    background: #0a0e1a;
    color: #ababab;
    border: none;
    padding: 6px 8px;
    font-size: 11px;
    text-transform: uppercase;
    letter-spacing: 1px;
}
QProgressBar {
    background: #0a0e1a;
    border: none;
    border-radius: 3px;
    min-height: 4px;
    max-height: 4px;
    text-align: center;
}
QProgressBar::chunk {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #74d1ff, stop:1 #7de9ff);
    border-radius: 3px;
}
QFrame[frameShape="4"] { border: none; background: %2; max-height: 1px; }
QFrame[frameShape="5"] { border: none; background: %2; max-width: 1px; }
)").arg(grey_20, grey_15);

    // The result is one string meant for a single setStyleSheet call on the application object.
    return css;
}

} // namespace style
