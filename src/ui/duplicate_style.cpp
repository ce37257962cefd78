/*
 * Builds the style sheets of the duplicate-finder widgets from palette tokens. Each public getter
 * keeps its sheet in a function-local static, so the string is composed and passed through `sized`
 * on the first call, and every later call returns a reference to that same string. The anonymous
 * helpers do the composing: `vgrad` and `hgrad` write gradient expressions, `alpha` and `white`
 * get translucent colours from `style::`, and `sized` rewrites fractional pixel font sizes.
 * Getters that take a bool keep two statics and return one of them, so a caller changes a widget's
 * look by applying the other returned sheet.
 */
#include "ui/duplicate_style.h"

#include "ui/app_style.h"
#include "ui/palette.h"

#include <QRegularExpression>

namespace dupstyle {

namespace {

// A whole declaration with its trailing semicolon. It is spliced into a rule through a placeholder
// that sits beside that rule's other properties, so it needs no separator of its own.
const QString kMono = QStringLiteral("font-family: 'Consolas', 'DejaVu Sans Mono', monospace;");

// Palette tokens are plain Latin-1 C strings. This turns one into a QString for `arg()` and leaves
// its text unchanged.
QString tok(const char *hex) { return QString::fromLatin1(hex); }
// Translucent colours are written by `style::rgba` and `style::white`; the sheets here only insert
// the text those functions return.
QString alpha(const char *hex, double opacity) { return style::rgba(hex, opacity); }
QString white(double opacity) { return style::white(opacity); }

// Style sheets take whole pixel sizes only; fractional ones are rewritten in points.
QString sized(QString sheet)
{
    // Compiled once and shared by every call. The capture holds only the number, for example
    // "11.5" from "font-size: 11.5px". A whole size such as "12px" never matches, because the
    // pattern requires a dot with digits on both sides.
    static const QRegularExpression px(QStringLiteral("font-size: (\\d+\\.\\d+)px"));
    QRegularExpressionMatch m;
    // Each pass searches from the start and replaces the first match it finds. For example,
    // "font-size: 12.5px" becomes "font-size: " followed by whatever `style::font_size(12.5)`
    // returns.
    while ((m = px.match(sheet)).hasMatch())
        sheet.replace(m.capturedStart(), m.capturedLength(),
                      QStringLiteral("font-size: ") + style::font_size(m.captured(1).toDouble()));
    return sheet;
}

// x stays at 0 while y runs from 0 to 1, so `top` colours the top edge and `bottom` colours the
// bottom edge.
QString vgrad(const QString &top, const QString &bottom)
{
    return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)").arg(top, bottom);
}

// y stays at 0 while x runs from 0 to 1, so `left` colours the left edge and `right` colours the
// right edge.
QString hgrad(const QString &left, const QString &right)
{
    return QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2)").arg(left, right);
}

// The child rules of a duplicate card; they ride on the card's own sheet so that one
// sheet is parsed per card.
QString card_children()
{
    // Placeholders repeat where a value is shared. For example, %3 (FG_FAINT) colours both the
    // thumbnail text and the path text, so each `arg()` value is passed only once. The badge text
    // colour is a fixed literal, not a palette token.
    return QStringLiteral(
               "QLabel#keepBadge { background: %1; color: #040814; border-radius: 4px;"
               " padding: 0px 7px; font-size: 9px; font-weight: 700; }"
               "QLabel#thumb { background: %2; border-radius: 6px; color: %3; font-size: 11px; }"
               "QLabel#fileName { font-size: 12px; font-weight: 500; color: %4; }"
               "QLabel#filePath { font-size: 10px; color: %3; %5 }"
               "QLabel#fileSize { font-size: 11px; font-weight: 600; color: %6; }")
        .arg(hgrad(tok(palette::ACCENT), tok(palette::ACC_2)), tok(palette::BG_RAISED),
             tok(palette::FG_FAINT), tok(palette::FG), kMono, tok(palette::ACCENT));
}

} // namespace

QFont spaced_font(QFont base, double spacing_px)
{
    // AbsoluteSpacing adds the given number of pixels between letters, and a negative value
    // tightens the text. Callers use this for tracking, which a sheet cannot set.
    base.setLetterSpacing(QFont::AbsoluteSpacing, spacing_px);
    return base;
}

// `white-space:pre` keeps the text exactly as given: runs of spaces are not collapsed, and a long
// path is not wrapped onto several lines.
QString plain_tooltip(const QString &text)
{
    // Rich text by construction, so the escaped characters show as they are.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// The kept look tints both the background gradient and the border with the accent colour. The
// child label rules are appended before `sized`, so the whole combined sheet goes through one
// rewrite.
const QString &card_kept()
{
    static const QString s = sized(
        QStringLiteral("QFrame#duplicateCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(vgrad(alpha(palette::ACCENT, 0.10), alpha(palette::ACCENT, 0.02)),
                 alpha(palette::ACCENT, 0.40))
        + card_children());
    return s;
}

// The unkept look uses neutral white tints and brightens its border on hover. The kept look has no
// hover rule, so a kept card does not change under the pointer.
const QString &card_plain()
{
    static const QString s = sized(
        QStringLiteral("QFrame#duplicateCard { background: %1; border: 1px solid %2; border-radius: 12px; }"
                       "QFrame#duplicateCard:hover { border: 1px solid %3; }")
            .arg(vgrad(white(0.04), white(0.01)), white(0.10), white(0.18))
        + card_children());
    return s;
}

const QString &stat_tile(bool accent)
{
    // Builds one variant of the sheet and is run once for each static below. `frame` is inserted
    // whole as the declarations of the tile frame, and %3 (the monospace family) is used by both
    // the label rule and the sub-line rule.
    auto make = [](bool acc) {
        const QString frame = acc ? QStringLiteral("background: %1; border: 1px solid %2;")
                                        .arg(vgrad(alpha(palette::ACCENT, 0.07), alpha(palette::ACCENT, 0.015)),
                                             alpha(palette::ACCENT, 0.14))
                                  : QStringLiteral("background: %1; border: 1px solid %2;")
                                        .arg(vgrad(white(0.045), white(0.012)), white(0.10));
        // The sub-line's 11.5px is the only fractional size in this sheet, so it is the one size
        // that `sized` rewrites.
        return QStringLiteral("QFrame#statTile { %1 border-radius: 14px; }"
                              "QLabel#tileLabel { font-size: 10px; font-weight: 500; color: %2; %3 }"
                              "QLabel#tileValue { font-size: 30px; font-weight: 300; color: %4; }"
                              "QLabel#tileSub { font-size: 11.5px; color: %5; %3 }")
            .arg(frame, tok(palette::FG_FAINT), kMono, tok(acc ? palette::ACCENT : palette::FG_MUTED),
                 tok(palette::FG_MUTED));
    };
    // Both variants are built on the very first call, whichever one is requested, because control
    // passes both static definitions before reaching the return.
    static const QString accent_sheet = sized(
 make(true));
    static const QString plain_sheet = sized(
 make(false));
    return accent ? accent_sheet : plain_sheet;
}

// Only the unchecked chip has a hover rule. A checked chip keeps its accent look while the pointer
// is over it.
const QString &filter_chip(bool checked)
{
    static const QString on = sized(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                       " font-size: 11px; padding: 0px 10px; }")
            .arg(alpha(palette::ACCENT, 0.12), tok(palette::ACCENT), alpha(palette::ACCENT, 0.25)));
    static const QString off = sized(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                       " font-size: 11px; padding: 0px 10px; }"
                       "QPushButton:hover { color: %4; border: 1px solid %5; }")
            .arg(white(0.04), tok(palette::FG_MUTED), white(0.08), tok(palette::FG), white(0.14)));
    return checked ? on : off;
}

// %2, a faint white, is reused as the card border, the header's bottom divider and the tag border.
// The header rounds only its top corners, so it follows the card's 14px outline. The savings pill
// uses a fixed literal background instead of a palette token.
const QString &group_card()
{
    static const QString s = sized(
        QStringLiteral(
            "QFrame#groupCard { background: %1; border: 1px solid %2; border-radius: 14px; }"
            "QFrame#groupHeader { background: %3; border: none; border-bottom: 1px solid %2;"
            " border-top-left-radius: 14px; border-top-right-radius: 14px; }"
            "QLabel#groupTitle { font-size: 12px; font-weight: 600; color: %4; }"
            "QLabel#groupTag { font-size: 10px; color: %5; %6 background: %7; border: 1px solid %2;"
            " border-radius: 4px; padding: 2px 6px; }"
            "QLabel#groupSaves { font-size: 11px; font-weight: 600; color: %8;"
            " background: rgba(112,184,216,0.10); border-radius: 5px; padding: 3px 9px; }"
            "QWidget#groupBody { background: transparent; }")
            .arg(tok(palette::BG_PANEL), white(0.06), tok(palette::BG_RAISED), tok(palette::FG),
                 tok(palette::FG_FAINT), kMono, white(0.03), tok(palette::ACCENT)));
    return s;
}

// The 12.5px text and the 10.5px tags are the fractional sizes that `sized` rewrites. The glyph
// rule sets a transparent background and no border, so only the icon frame around it draws a box.
const QString &empty_state()
{
    static const QString s = sized(
        QStringLiteral(
            "QFrame#emptyState { background: %1; border: 1px solid %2; border-radius: 14px; }"
            "QFrame#emptyIcon { background: %3; border: 1px solid %4; border-radius: 14px; }"
            "QLabel#emptyIconGlyph { font-size: 26px; background: transparent; border: none; }"
            "QLabel#emptyTitle { font-size: 16px; font-weight: 500; color: %5; }"
            "QLabel#emptyText { font-size: 12.5px; color: %6; }"
            "QLabel#emptyTag { font-size: 10.5px; color: %7; %8 background: %9; border: 1px solid %2;"
            " border-radius: 6px; padding: 5px 11px; }")
            .arg(vgrad(white(0.045), white(0.015)), white(0.10),
                 vgrad(alpha(palette::ACCENT, 0.18), alpha(palette::ACCENT, 0.04)),
                 alpha(palette::ACCENT, 0.22), tok(palette::FG), tok(palette::FG_MUTED),
                 tok(palette::FG_FAINT), kMono, white(0.04)));
    return s;
}

// Its selectors use a class name and object names, so it is set once on the tab itself and reaches
// the scroll area, the page and the results column below it. All three are made transparent, so
// the tab's BG_APP colour shows through behind them.
const QString &view_page()
{
    static const QString s = sized(
 QStringLiteral("DuplicateTab { background: %1; }"
                                            "QScrollArea#dupScroll { background: transparent; border: none; }"
                                            "QWidget#dupPage, QWidget#resultsWidget { background: transparent; }")
                                 .arg(tok(palette::BG_APP)));
    return s;
}

const QString &new_scan_button()
{
    static const QString s = sized(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 9px;"
                       " font-size: 12.5px; padding: 0px 14px; }"
                       "QPushButton:hover { color: %4; background: %5; }")
            .arg(white(0.04), tok(palette::FG_MUTED), white(0.10), tok(palette::FG), white(0.08)));
    return s;
}

// Both states share the same rules and differ only in background and border. The border is neutral
// while no folder is picked and turns to the accent colour once a folder is chosen.
const QString &path_input(bool chosen)
{
    static const QString idle = sized(
        QStringLiteral("QFrame#pathInput { background: %1; border: 1px solid %2; border-radius: 12px; }"
                       "QLabel#pathSign { font-size: 13px; background: transparent; border: none; }")
            .arg(white(0.035), white(0.10)));
    static const QString picked = sized(
        QStringLiteral("QFrame#pathInput { background: %1; border: 1px solid %2; border-radius: 12px; }"
                       "QLabel#pathSign { font-size: 13px; background: transparent; border: none; }")
            .arg(white(0.04), alpha(palette::ACCENT, 0.45)));
    return chosen ? picked : idle;
}

// The placeholder prompt is drawn in the faint colour; a chosen path is drawn in the full
// foreground colour.
const QString &path_text(bool chosen)
{
    static const QString idle = sized(
        QStringLiteral("QLabel { font-size: 13.5px; color: %1; background: transparent; border: none; }")
            .arg(tok(palette::FG_FAINT)));
    static const QString picked = sized(
        QStringLiteral("QLabel { font-size: 13.5px; color: %1; background: transparent; border: none; }")
            .arg(tok(palette::FG)));
    return chosen ? picked : idle;
}

const QString &browse_button()
{
    static const QString s = sized(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 9px;"
                       " font-size: 13px; font-weight: 500; padding: 0px 16px; }"
                       "QPushButton:hover { background: %4; }")
            .arg(white(0.04), tok(palette::FG), white(0.10), white(0.08)));
    return s;
}

// The hover rule applies only to `:enabled`, so a disabled button does not brighten under the
// pointer. The two gradients use fixed colour literals rather than palette tokens.
const QString &scan_button()
{
    // The disabled look is ours: without it a disabled Scan looks exactly like an enabled one.
    static const QString s = sized(
        QStringLiteral("QPushButton { background: %1; color: #e7f0ff; border: 1px solid %2; border-radius: 9px;"
                       " font-size: 13px; font-weight: 500; padding: 0px 18px; }"
                       "QPushButton:hover:enabled { background: %3; }"
                       "QPushButton:disabled { background: %4; color: %5; border: 1px solid %6; }")
            .arg(vgrad(QStringLiteral("rgba(158,199,255,0.28)"), QStringLiteral("rgba(110,162,255,0.18)")),
                 alpha(palette::ACCENT, 0.40),
                 vgrad(QStringLiteral("rgba(158,199,255,0.36)"), QStringLiteral("rgba(110,162,255,0.24)")),
                 white(0.03), tok(palette::FG_FAINT), white(0.08)));
    return s;
}

// The label rule rides on the bar's own sheet, so it reaches the label inside the bar without a
// separate sheet.
const QString &filter_bar()
{
    static const QString s = sized(
        QStringLiteral("QFrame#filterBar { background: %1; border: 1px solid %2; border-radius: 12px; }"
                       "QLabel#filterLabel { font-size: 11px; font-weight: 600; color: %3;"
                       " background: transparent; border: none; }")
            .arg(vgrad(white(0.04), white(0.01)), white(0.08), tok(palette::FG_MUTED)));
    return s;
}

// The button is transparent and borderless until hovered, when it gains a faint fill and the full
// foreground colour.
const QString &plain_button()
{
    static const QString s = sized(
        QStringLiteral("QPushButton { background: transparent; color: %1; border: none; border-radius: 6px;"
                       " font-size: 11.5px; padding: 0px 10px; }"
                       "QPushButton:hover { background: %2; color: %3; }")
            .arg(tok(palette::FG_MUTED), white(0.04), tok(palette::FG)));
    return s;
}

// The danger colours are fixed literals. The disabled state fades the text and border, and hover
// applies only while enabled.
const QString &remove_button()
{
    static const QString s = sized(
        QStringLiteral("QPushButton { background: %1; color: #e87060; border: 1px solid rgba(200,88,69,0.4);"
                       " border-radius: 8px; font-size: 12px; font-weight: 500; padding: 0px 14px; }"
                       "QPushButton:hover:enabled { background: rgba(200,88,69,0.22); }"
                       "QPushButton:disabled { color: rgba(232,112,96,0.45); border: 1px solid rgba(200,88,69,0.2); }")
            .arg(tok(palette::DNG_BG)));
    return s;
}

const QString &description()
{
    static const QString s = sized(QStringLiteral("QLabel { font-size: 13.5px; color: %1; }").arg(tok(palette::FG_MUTED)));
    return s;
}

} // namespace dupstyle
