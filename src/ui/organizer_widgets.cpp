/*
 * Builds the organizer's reusable pieces: a tooltip helper that stops file names from being read
 * as rich text, the step card, and the panel frame with a header row above a body. StepCard's
 * constructor creates a badge and two labels, then passes the given state to set_state. set_state
 * is the only place that picks colours and the badge text; set_active and set_done only route
 * through it. PanelFrame exposes its header layout and body, so callers can add widgets to the
 * right of the title and fill the body themselves.
 */
#include "ui/organizer_widgets.h"

#include "ui/app_style.h"
#include "ui/palette.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextDocument>
#include <QVBoxLayout>

// Qt::mightBeRichText guesses from the text alone, so a name such as "<b>x</b>" would otherwise
// render bold. Converting with WhiteSpacePre escapes the markup and keeps runs of spaces; ordinary
// text is returned untouched.
QString plain_tooltip(const QString &plain)
{
    return Qt::mightBeRichText(plain) ? Qt::convertFromPlainText(plain, Qt::WhiteSpacePre) : plain;
}

namespace {

// Turns the palette's char arrays into QString for use in .arg() and style strings.
QString L(const char *s) { return QLatin1String{s}; }

// Clears the underline bit on the label's own font. set_state calls this after every restyle of
// the title and description.
void no_underline(QLabel *label)
{
    QFont f = label->font();
    f.setUnderline(false);
    label->setFont(f);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// StepCard

StepCard::StepCard(const QString &num, const QString &title, const QString &desc,
                   const QString &state, QWidget *parent)
    : QFrame(parent), _num(num)
{
    // The "QFrame#stepCard" selectors in set_state match this name. QLabel is itself a QFrame, so
    // an unnamed QFrame rule would also restyle the badge and text labels.
    setObjectName(QStringLiteral("stepCard"));
    setFixedHeight(72);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(12);

    num_lbl = new QLabel(num, this);
    num_lbl->setObjectName(QStringLiteral("stepBadge"));
    // A 32 px square with the 16px border-radius used in every badge style gives a circular badge.
    num_lbl->setFixedSize(32, 32);
    num_lbl->setAlignment(Qt::AlignCenter);
    // Plain text format keeps the step number, title and description literal even if they look
    // like markup.
    num_lbl->setTextFormat(Qt::PlainText);
    row->addWidget(num_lbl);

    auto *column = new QWidget(this);
    column->setObjectName(QStringLiteral("stepBody"));
    // A transparent background lets the card's gradient show behind the text column.
    column->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *col_layout = new QVBoxLayout(column);
    col_layout->setContentsMargins(0, 0, 0, 0);
    col_layout->setSpacing(2);
    title_lbl = new QLabel(title, column);
    title_lbl->setTextFormat(Qt::PlainText);
    desc_lbl = new QLabel(desc, column);
    desc_lbl->setTextFormat(Qt::PlainText);
    col_layout->addWidget(title_lbl);
    col_layout->addWidget(desc_lbl);
    // The column is vertically centred in the 72 px card. The stretch after it keeps the badge and
    // text packed to the left.
    row->addWidget(column, 0, Qt::AlignVCenter);
    row->addStretch();

    // All styling and the badge text come from set_state, which dereferences all three labels, so
    // it can only run once they exist.
    set_state(state);
}

void StepCard::set_state(const QString &state)
{
    // Any value other than "active" or "done", including an empty or misspelt one, becomes
    // "pending". state() therefore only ever returns one of these three strings.
    const QString s = (state == u"active" || state == u"done") ? state : QStringLiteral("pending");
    _state = s;

    QString card;
    QString badge;
    // These defaults serve the active and done looks; the pending branch overrides both with
    // dimmer colours.
    QString title_colour = L(palette::FG);
    QString desc_colour = L(palette::FG_MUTED);

    if (s == u"active") {
        // Active look: an accent gradient fading from 0.08 to 0.015 alpha, with a 0.40 accent
        // border.
        card = QStringLiteral("QFrame#stepCard { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                              "stop:0 %1, stop:1 %2); border: 1px solid %3; border-radius: 14px; }")
                   .arg(style::rgba(palette::ACCENT, 0.08), style::rgba(palette::ACCENT, 0.015),
                        style::rgba(palette::ACCENT, 0.40));
        badge = QStringLiteral("QLabel { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                               "stop:0 %1, stop:1 %2); color: #e7f0ff; border: 1px solid %3; "
                               "border-radius: 16px; font-size: 13px; font-weight: 600; }")
                    .arg(style::rgba(palette::ACCENT, 0.30), style::rgba(palette::ACC_2, 0.18),
                         style::rgba(palette::ACCENT, 0.50));
        // The number is put back here because a card moved from done back to active would still
        // show the check mark.
        num_lbl->setText(_num);
    } else if (s == u"done") {
        card = QStringLiteral("QFrame#stepCard { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                              "stop:0 %1, stop:1 %2); border: 1px solid %3; border-radius: 14px; }")
                   .arg(style::rgba(palette::MINT, 0.06), style::rgba(palette::MINT, 0.01),
                        style::rgba(palette::MINT, 0.30));
        badge = QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %3; "
                               "border-radius: 16px; font-size: 13px; font-weight: 600; }")
                    .arg(style::rgba(palette::MINT, 0.20), L(palette::MINT),
                         style::rgba(palette::MINT, 0.35));
        // The check mark replaces the number only on screen; _num is kept, so a later state change
        // can restore it.
        num_lbl->setText(QStringLiteral("✓"));
    } else {
        // The pending look uses fixed white alphas rather than palette colours, and its badge
        // weight drops from 600 to 500.
        card = QStringLiteral("QFrame#stepCard { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                              "stop:0 rgba(255,255,255,0.04), stop:1 rgba(255,255,255,0.01)); "
                              "border: 1px solid rgba(255,255,255,0.1); border-radius: 14px; }");
        badge = QStringLiteral("QLabel { background: rgba(255,255,255,0.05); color: %1; "
                               "border: 1px solid rgba(255,255,255,0.1); border-radius: 16px; "
                               "font-size: 13px; font-weight: 500; }")
                    .arg(L(palette::FG_MUTED));
        num_lbl->setText(_num);
        title_colour = L(palette::FG_MUTED);
        desc_colour = L(palette::FG_FAINT);
    }

    // Each call replaces the whole sheet, so repeated state changes do not pile up rules.
    setStyleSheet(card);
    num_lbl->setStyleSheet(badge);
    // The size is given in points. At 96 DPI, 10.125 pt × 96 / 72 = 13.5 px, the value in the
    // inline note.
    title_lbl->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: %1; "
                                            "font-size: 10.125pt; /* 13.5 px */ font-weight: 500; "
                                            "letter-spacing: -0.3px; }")
                                 .arg(title_colour));
    desc_lbl->setStyleSheet(
        QStringLiteral("QLabel { background: transparent; color: %1; font-size: 12px; }").arg(desc_colour));
    // Applied after the sheets above on every state change.
    no_underline(title_lbl);
    no_underline(desc_lbl);
}

void StepCard::set_active(bool active)
{
    set_state(active ? QStringLiteral("active") : QStringLiteral("pending"));
}

void StepCard::set_done() { set_state(QStringLiteral("done")); }

// ---------------------------------------------------------------------------------------------
// PanelFrame

PanelFrame::PanelFrame(const QString &title, const QString &icon, QWidget *parent) : QFrame(parent)
{
    // Matched by the QFrame#panelFrame selector, so the gradient and rounded border stay off the
    // header frame and off labels, which are QFrames too.
    setObjectName(QStringLiteral("panelFrame"));
    setStyleSheet(QStringLiteral("QFrame#panelFrame { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                 "stop:0 rgba(255,255,255,0.045), stop:1 rgba(255,255,255,0.015)); "
                                 "border: 1px solid rgba(255,255,255,0.1); border-radius: 14px; }"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QFrame(this);
    header->setObjectName(QStringLiteral("panelHeader"));
    header->setFixedHeight(40);
    // Only a bottom line separates the header from the body. The header's own selector keeps it
    // free of the panel's border.
    header->setStyleSheet(QStringLiteral("QFrame#panelHeader { background: transparent; border: none; "
                                         "border-bottom: 1px solid rgba(255,255,255,0.06); }"));
    header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(16, 0, 16, 0);
    header_layout->setSpacing(8);

    // With an empty icon no label is made, and icon_lbl stays null.
    if (!icon.isEmpty()) {
        icon_lbl = new QLabel(icon, header);
        icon_lbl->setTextFormat(Qt::PlainText);
        icon_lbl->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: %1; font-size: 12px; }")
                                    .arg(L(palette::FG_MUTED)));
        header_layout->addWidget(icon_lbl);
    }
    // The title is shown in capitals; the caller's text is upper-cased here, not by the style
    // sheet.
    title_lbl = new QLabel(title.toUpper(), header);
    title_lbl->setTextFormat(Qt::PlainText);
    title_lbl->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: %1; font-size: 10px; "
                                            "font-weight: 600; letter-spacing: 1.5px; }")
                                 .arg(L(palette::FG_MUTED)));
    header_layout->addWidget(title_lbl);
    // Because of this stretch, widgets passed to add_header_widget line up at the right edge in
    // call order.
    header_layout->addStretch();
    outer->addWidget(header);

    body = new QWidget(this);
    body->setObjectName(QStringLiteral("panelBody"));
    body->setStyleSheet(QStringLiteral("QWidget#panelBody { background: transparent; }"));
    body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(0, 0, 0, 0);
    body_layout->setSpacing(0);
    // Stretch factor 1 gives the body all the height left after the 40 px header.
    outer->addWidget(body, 1);
}

void PanelFrame::add_header_widget(QWidget *widget)
{
    // Vertically centred in the fixed 40 px header row, after the stretch.
    header_layout->addWidget(widget, 0, Qt::AlignVCenter);
}
