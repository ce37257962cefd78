#pragma once

#include <QFont>
#include <QString>

// Widget-level style rules of the Duplicate Finder, built once from the palette tokens.
namespace dupstyle {

// `base` with the given letter spacing in pixels (style sheets cannot express it).
QFont spaced_font(QFont base, double spacing_px);

// Wraps user text for a tooltip so that it is always shown as the literal characters.
QString plain_tooltip(const QString &text);

// A duplicate card's own look for its state, with the rules of its labels.
const QString &card_kept();
const QString &card_plain();
const QString &stat_tile(bool accent);
const QString &filter_chip(bool checked);

// A group card with its header, title, tag and savings label.
const QString &group_card();
// The empty-state panel with its icon, texts and tags.
const QString &empty_state();

const QString &view_page();
const QString &new_scan_button();
const QString &path_input(bool chosen);
const QString &path_text(bool chosen);
const QString &browse_button();
const QString &scan_button();
const QString &filter_bar();
const QString &filter_label();
const QString &plain_button();
const QString &remove_button();
const QString &description();

} // namespace dupstyle
