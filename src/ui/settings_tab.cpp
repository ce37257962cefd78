/*
 * Builds the settings view from framed groups of label-and-control rows and binds three settings
 * to the configuration store. The constructor runs init_ui to create every control and then
 * load_settings to fill them from the store. Each finished user change calls save_settings, which
 * writes all three keys together. The delete mode lives in _use_recycle and is shown by restyling
 * a pair of segment buttons. _excl_committed holds the exclusions text as last loaded or saved, so
 * leaving the field without an edit writes nothing. SettingsGroup and SettingsRow only lay out and
 * style widgets; they store no settings.
 */
#include "ui/settings_tab.h"

#include "core/config_store.h"
#include "ui/app_style.h"
#include "ui/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

namespace {

using namespace palette;

// Turns a palette constant, given as a UTF-8 C string, into a QString so it can be passed to the
// style sheet .arg() calls below.
QString L(const char *s)
{
    return QString::fromUtf8(s);
}

// Serves two roles: the placeholder text of the exclusions field, and the value loaded when the
// store has no EXCLUSIONS entry.
const QString kDefaultExclusions = QStringLiteral("windows, program files, appdata");
// The slider's starting value, and the fallback when a stored threshold does not parse as a whole
// number.
constexpr int kDefaultSimilarity = 95;

} // namespace

// ---------------------------------------------------------------------------------------------

SettingsGroup::SettingsGroup(const QString &title, QWidget *parent) : QFrame(parent)
{
    // The object name limits the gradient and border selector to this frame alone, so child frames
    // and labels inside the group do not inherit the rounded box.
    setObjectName(QStringLiteral("sg"));
    setStyleSheet(QStringLiteral("QFrame#sg { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);"
                                 " border: 1px solid %3; border-radius: 14px; }")
                      .arg(style::white(0.045), style::white(0.015), style::white(0.10)));
    // Zero margins and spacing let the header and rows sit flush inside the rounded border. Each
    // row's own bottom border then acts as the divider between rows.
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);

    auto *header = new QFrame;
    header->setObjectName(QStringLiteral("sg_header"));
    header->setFixedHeight(44);
    // The header's top corner radii match the frame's 14px so the transparent header follows the
    // rounded top. Its bottom border separates the title from the first row.
    header->setStyleSheet(QStringLiteral("QFrame#sg_header { background: transparent; border: none;"
                                         " border-top-left-radius: 14px; border-top-right-radius: 14px;"
                                         " border-bottom: 1px solid %1; }")
                              .arg(style::white(0.08)));
    auto *header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(22, 0, 22, 0);
    // The title is shown upper-cased. Plain text format makes any markup characters in a title
    // appear literally instead of being rendered.
    auto *title_lbl = new QLabel(title.toUpper());
    title_lbl->setTextFormat(Qt::PlainText);
    title_lbl->setStyleSheet(QStringLiteral("font-size: %1; font-weight: 500; letter-spacing: 2px; color: %2;"
                                            " font-family: 'Consolas', monospace;")
                                 .arg(style::font_size(10.5), L(FG_MUTED)));
    header_layout->addWidget(title_lbl);
    _layout->addWidget(header);
}

// Rows stack below the header in the order they are added. Adding a widget to the layout reparents
// it to the group.
void SettingsGroup::add_row(QWidget *widget)
{
    _layout->addWidget(widget);
}

// ---------------------------------------------------------------------------------------------

SettingsRow::SettingsRow(const QString &label, const QString &desc, QWidget *parent) : QWidget(parent)
{
    // A plain QWidget subclass only paints a style-sheet background and border when
    // WA_StyledBackground is set. Without it, the row's bottom divider would not appear.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("SettingsRow { background: transparent; border: none; border-bottom: 1px solid %1; }")
                      .arg(style::white(0.08)));
    setMinimumHeight(62);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(22, 14, 22, 14);
    layout->setSpacing(24);

    auto *text = new QWidget;
    text->setObjectName(QStringLiteral("row_text"));
    text->setStyleSheet(QStringLiteral("QWidget#row_text { background: transparent; }"));
    auto *text_layout = new QVBoxLayout(text);
    text_layout->setContentsMargins(0, 0, 0, 0);
    text_layout->setSpacing(3);
    auto *label_lbl = new QLabel(label);
    label_lbl->setTextFormat(Qt::PlainText);
    label_lbl->setStyleSheet(
        QStringLiteral("font-size: 14px; font-weight: 500; letter-spacing: -0.3px; color: %1;").arg(L(FG)));
    text_layout->addWidget(label_lbl);
    // When the description is empty, no second label is created and the row shows only its label
    // line.
    if (!desc.isEmpty()) {
        auto *desc_lbl = new QLabel(desc);
        desc_lbl->setTextFormat(Qt::PlainText);
        desc_lbl->setWordWrap(true);
        desc_lbl->setStyleSheet(QStringLiteral("font-size: %1; color: %2;").arg(style::font_size(12.5), L(FG_MUTED)));
        text_layout->addWidget(desc_lbl);
    }
    // Stretch factor 1 gives the text column all spare width, which pushes the controls to the
    // right edge.
    layout->addWidget(text, 1);

    auto *controls = new QWidget;
    controls->setObjectName(QStringLiteral("row_controls"));
    controls->setStyleSheet(QStringLiteral("QWidget#row_controls { background: transparent; }"));
    // Kept as a member so add_control can append widgets after construction. Controls line up left
    // to right in the order they are added.
    _controls = new QHBoxLayout(controls);
    _controls->setContentsMargins(0, 0, 0, 0);
    _controls->setSpacing(6);
    layout->addWidget(controls);
}

void SettingsRow::add_control(QWidget *widget)
{
    _controls->addWidget(widget);
}

// ---------------------------------------------------------------------------------------------

SettingsTab::SettingsTab(QWidget *parent) : QWidget(parent)
{
    // init_ui must run first, because load_settings writes into the slider, label, line edit and
    // buttons that init_ui creates; those pointers are null until then.
    init_ui();
    load_settings();
}

void SettingsTab::init_ui()
{
    setObjectName(QStringLiteral("settings_tab"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#settings_tab { background: %1; }").arg(L(BG_APP)));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("settings_scroll"));
    // A resizable widget lets the content column follow the viewport's width, so rows stretch
    // across it while the column still scrolls vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea#settings_scroll { border: none; background: %1; }").arg(L(BG_APP)));
    outer->addWidget(scroll);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("settings_content"));
    content->setStyleSheet(QStringLiteral("QWidget#settings_content { background: transparent; }"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(28, 24, 28, 28);
    column->setSpacing(20);
    scroll->setWidget(content);
    // The viewport gets its own object name and background, so the area behind the content matches
    // the application background.
    scroll->viewport()->setObjectName(QStringLiteral("settings_viewport"));
    scroll->viewport()->setStyleSheet(QStringLiteral("QWidget#settings_viewport { background: %1; }").arg(L(BG_APP)));

    auto *heading = new QLabel(
        QStringLiteral("<span style=\"font-size: 38px; font-style: italic; font-weight: 300; color: %1;\">Settings</span>")
            .arg(L(ACCENT)));
    heading->setTextFormat(Qt::RichText);
    column->addWidget(heading);

    auto *intro = new QLabel(
        QStringLiteral("Configure scan defaults and application behaviour. Changes save automatically."));
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("font-size: %1; color: %2;").arg(style::font_size(13.5), L(FG_MUTED)));
    column->addWidget(intro);

    // Duplicate Finder group.
    auto *dup_group = new SettingsGroup(QStringLiteral("Duplicate Finder"));

    auto *mode_row = new SettingsRow(
        QStringLiteral("Delete mode"),
        QStringLiteral("Choose whether removed duplicates go to the Recycle Bin (recoverable) or are deleted permanently."));
    // The two buttons act as one segmented choice. Clicking either one sets the mode, restyles
    // both and saves straight away.
    recycle_btn = _seg_btn(QStringLiteral("Recycle Bin"));
    perm_btn = _seg_btn(QStringLiteral("Permanent"));
    connect(recycle_btn, &QPushButton::clicked, this, [this] { _set_recycle(true); });
    connect(perm_btn, &QPushButton::clicked, this, [this] { _set_recycle(false); });
    mode_row->add_control(recycle_btn);
    mode_row->add_control(perm_btn);
    dup_group->add_row(mode_row);

    auto *sim_row = new SettingsRow(QStringLiteral("Image similarity threshold"),
                                    QStringLiteral("Higher = stricter. 95% is the default for near-duplicate detection."));
    sim_slider = new QSlider(Qt::Horizontal);
    // The slider holds values only in 70..100, so setValue in load_settings pulls a stored value
    // outside that range to the nearest end.
    sim_slider->setRange(70, 100);
    sim_slider->setSingleStep(1);
    sim_slider->setValue(kDefaultSimilarity);
    sim_slider->setFixedWidth(150);
    sim_slider->setStyleSheet(
        QStringLiteral("QSlider { background: transparent; }"
                       " QSlider::groove:horizontal { background: %1; height: 4px; border-radius: 3px; }"
                       " QSlider::sub-page:horizontal { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                       " stop:0 %2, stop:1 %3); height: 4px; border-radius: 3px; }"
                       " QSlider::handle:horizontal { background: #ffffff; width: 14px; height: 14px;"
                       " border-radius: 7px; border: none; margin: -5px 0; }")
            .arg(style::white(0.08), L(ACCENT), L(ACC_2)));
    sim_lbl = new QLabel(QString::number(kDefaultSimilarity) + QLatin1Char('%'));
    sim_lbl->setFixedWidth(40);
    sim_lbl->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 500; color: %1; font-family: 'Consolas', monospace;")
                               .arg(L(FG)));
    // The label follows every value change, but saving waits for sliderReleased, so a drag writes
    // once, when the handle is let go.
    connect(sim_slider, &QSlider::valueChanged, this,
            [this](int value) { sim_lbl->setText(QString::number(value) + QLatin1Char('%')); });
    connect(sim_slider, &QSlider::sliderReleased, this, &SettingsTab::save_settings);
    sim_row->add_control(sim_slider);
    sim_row->add_control(sim_lbl);
    dup_group->add_row(sim_row);

    auto *excl_row = new SettingsRow(
        QStringLiteral("Excluded paths"),
        QStringLiteral("Folder names matching these (comma-separated) will be skipped during scans."));
    excl_input = new QLineEdit;
    excl_input->setFixedWidth(300);
    excl_input->setPlaceholderText(kDefaultExclusions);
    excl_input->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 10px; padding: 8px 14px;"
                       " color: %3; font-size: %4; font-family: 'Consolas', monospace; }"
                       " QLineEdit:focus { border: 1px solid %5; background: %6; }")
            .arg(style::white(0.035), style::white(0.10), L(FG), style::font_size(12.5), style::rgba(ACCENT, 0.45),
                 style::white(0.05)));
    // Enter always saves; leaving the field saves only when its text differs from what was
    // last loaded or saved (editingFinished alone also fires after a load).
    connect(excl_input, &QLineEdit::returnPressed, this, &SettingsTab::save_settings);
    connect(excl_input, &QLineEdit::editingFinished, this, [this] {
        if (excl_input->text() != _excl_committed)
            save_settings();
    });
    excl_row->add_control(excl_input);
    dup_group->add_row(excl_row);
    column->addWidget(dup_group);

    // Application group.
    auto *app_group = new SettingsGroup(QStringLiteral("Application"));
    auto *version_row = new SettingsRow(QStringLiteral("Version"), QStringLiteral("Corvane desktop application"));
    auto *version = new QLabel(QStringLiteral("v2.4.0 · build-26a7f3"));
    version->setStyleSheet(QStringLiteral("font-size: 12px; color: %1; font-family: 'Consolas', monospace;").arg(L(FG)));
    version_row->add_control(version);
    app_group->add_row(version_row);
    column->addWidget(app_group);

    column->addStretch(1);
    // Styles the buttons from the default _use_recycle (true) so they have a look before
    // load_settings restyles them to the stored mode.
    _style_delete_mode();
}

// Only creates and sizes the button. Its look comes later from _style_seg, depending on whether it
// is the active segment.
QPushButton *SettingsTab::_seg_btn(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setFixedHeight(28);
    button->setMinimumWidth(110);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Each call replaces the button's whole style sheet. The active segment gets a raised gradient;
// the inactive one is transparent with muted text that brightens on hover.
void SettingsTab::_style_seg(QPushButton *button, bool active)
{
    if (active) {
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);"
                           " color: %3; border: none; border-radius: 7px; font-size: %4; font-weight: 500;"
                           " padding: 0 14px; }")
                .arg(style::white(0.10), style::white(0.04), L(FG), style::font_size(12.5)));
    } else {
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: transparent; color: %1; border: none; border-radius: 7px;"
                           " font-size: %2; padding: 0 14px; }"
                           " QPushButton:hover { background: transparent; color: %3; }")
                .arg(L(FG_MUTED), style::font_size(12.5), L(FG)));
    }
}

// Exactly one of the two buttons is styled active: recycle_btn when _use_recycle is true, perm_btn
// otherwise.
void SettingsTab::_style_delete_mode()
{
    _style_seg(recycle_btn, _use_recycle);
    _style_seg(perm_btn, !_use_recycle);
}

void SettingsTab::load_settings()
{
    // A stored threshold that is not a whole number counts as the default.
    bool ok = false;
    // The value is trimmed before toInt, so " 90 " reads as 90. A value like "90%" or "high"
    // leaves ok false and falls back to 95.
    int similarity = ConfigStore::read(QStringLiteral("IMAGE_SIMILARITY"), QString::number(kDefaultSimilarity))
                         .trimmed()
                         .toInt(&ok);
    if (!ok)
        similarity = kDefaultSimilarity;
    sim_slider->setValue(similarity); // held within 70..100 by the slider
    sim_lbl->setText(QString::number(similarity) + QLatin1Char('%'));

    // A missing key reads as "True", so recycling is the default. Which strings count as true is
    // decided by ConfigStore::is_true.
    _use_recycle = ConfigStore::is_true(ConfigStore::read(QStringLiteral("USE_RECYCLE_BIN"), QStringLiteral("True")));
    _style_delete_mode();

    // The committed copy is taken after setText, so a later focus loss without edits matches it
    // and triggers no write.
    excl_input->setText(ConfigStore::read(QStringLiteral("EXCLUSIONS"), kDefaultExclusions));
    _excl_committed = excl_input->text();
}

void SettingsTab::save_settings()
{
    // A failed write is logged by the store; the view keeps working and the next trigger retries.
    ConfigStore::write(QStringLiteral("IMAGE_SIMILARITY"), QString::number(sim_slider->value()));
    // The mode is stored as the strings True or False, the same form load_settings reads back
    // through is_true.
    ConfigStore::write(QStringLiteral("USE_RECYCLE_BIN"), _use_recycle ? QStringLiteral("True") : QStringLiteral("False"));
    ConfigStore::write(QStringLiteral("EXCLUSIONS"), excl_input->text());
    // Updated after every save, including saves triggered by the slider or mode buttons, so the
    // editingFinished guard compares against what the store now holds.
    _excl_committed = excl_input->text();
}

void SettingsTab::_set_recycle(bool use_recycle)
{
    // Clicking the segment that is already active still restyles and writes all three settings
    // again.
    _use_recycle = use_recycle;
    _style_delete_mode();
    save_settings();
}
