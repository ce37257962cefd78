/*
 * Builds the main window: a fixed-width sidebar with the brand and three navigation buttons, and a
 * content area stacking a toolbar, a QStackedWidget with the three views and a status bar. The
 * sidebar buttons and the toolbar's two segment buttons all call _switch_tab, which changes the
 * stacked page and restyles the navigation, breadcrumb and segment switch together, so those
 * widgets must all exist before it first runs. The duplicate and organizer views report through
 * status_updated and progress_updated, which the window shows as status text, a progress bar and a
 * WORKING/IDLE indicator. lookup_asset finds the icon and logo files on disk.
 */
#include "ui/main_window.h"

#include "ui/app_style.h"
#include "ui/duplicate_tab.h"
#include "ui/organizer_tab.h"
#include "ui/palette.h"
#include "ui/settings_tab.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

using namespace palette;

// The navigation text and the breadcrumb text are kept as separate fields even though every entry
// currently gives both the same value.
struct ViewNames {
    const char *nav;
    const char *crumb;
};
// Navigation button text and breadcrumb name of each view, by stack index.
constexpr std::array<ViewNames, 3> kViews{{
    {"Duplicate Finder", "Duplicate Finder"},
    {"AI Organizer", "AI Organizer"},
    {"Settings", "Settings"},
}};

// Palette colours and kViews texts are plain C strings, so this turns UTF-8 literals into QString
// for the arg() calls.
QString L(const char *s)
{
    return QString::fromUtf8(s);
}

// Status-bar text in the monospace face.
QString mono_style(const char *colour, int px, double letter_spacing = 0)
{
    // For example, mono_style(FG_FAINT, 11, 0.6) gives the colour, "font-size: 11px" and the
    // Consolas family, followed by " letter-spacing: 0.6px;".
    QString css = QStringLiteral("color: %1; font-size: %2px; font-family: 'Consolas', monospace;")
                      .arg(L(colour))
                      .arg(px);
    // A spacing of zero, the default, leaves the letter-spacing clause out altogether.
    if (letter_spacing != 0)
        css += QStringLiteral(" letter-spacing: %1px;").arg(letter_spacing);
    return css;
}

} // namespace

MainWindow::MainWindow()
{
    setWindowTitle(QStringLiteral("Corvane"));
    setWindowIcon(QIcon(_get_icon_path()));
    resize(1140, 740);
    setMinimumSize(920, 620);
    // init_ui creates duplicate_tab and organizer_tab, so it must run before the connects below
    // use those pointers.
    init_ui();

    connect(duplicate_tab, &DuplicateTab::status_updated, this, &MainWindow::_on_status);
    connect(duplicate_tab, &DuplicateTab::progress_updated, this, &MainWindow::update_progress);
    connect(organizer_tab, &OrganizerTab::status_updated, this, &MainWindow::_on_status);
    connect(organizer_tab, &OrganizerTab::progress_updated, this, &MainWindow::update_progress);

    // The navigation and segment buttons get no stylesheet when they are created, so this first
    // call applies their active and inactive looks and sets the breadcrumb to match.
    _switch_tab(DUPLICATES);
}

void MainWindow::init_ui()
{
    auto *central = new QWidget(this);
    // The object name lets the "QWidget#central" selector paint only this widget, without the
    // background spreading to its children.
    central->setObjectName(QStringLiteral("central"));
    central->setStyleSheet(QStringLiteral("QWidget#central { background: %1; }").arg(L(BG_APP)));
    auto *layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_build_sidebar());
    // A stretch of 1 gives the content area all the extra width, because the sidebar has a fixed
    // width of 240.
    layout->addWidget(_build_content_area(), 1);
    setCentralWidget(central);
}

QWidget *MainWindow::_build_sidebar()
{
    auto *sidebar = new QFrame;
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(240);
    sidebar->setStyleSheet(QStringLiteral("QFrame#sidebar { background: %1; border: none; border-right: 1px solid %2; }")
                               .arg(L(BG_PANEL), style::white(0.08)));

    auto *layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(10, 16, 10, 16);
    layout->setSpacing(2);

    layout->addWidget(_build_brand());
    layout->addSpacing(14);

    auto *section = new QLabel(QStringLiteral("WORKSPACE"));
    section->setStyleSheet(QStringLiteral("QLabel { font-size: %1; font-weight: 500; letter-spacing: 2px; color: %2;"
                                          " padding: 14px 10px 6px 10px; background: transparent; }")
                               .arg(style::font_size(9.5), L(FG_FAINT)));
    layout->addWidget(section);

    // Each button keeps its view index and passes it to _switch_tab when clicked; kViews is looked
    // up with that same index.
    nav_dup = _make_nav_btn(L(kViews[DUPLICATES].nav), DUPLICATES);
    nav_org = _make_nav_btn(L(kViews[ORGANIZER].nav), ORGANIZER);
    nav_set = _make_nav_btn(L(kViews[SETTINGS].nav), SETTINGS);
    layout->addWidget(nav_dup);
    layout->addWidget(nav_org);
    layout->addWidget(nav_set);
    // The stretch keeps the navigation buttons packed at the top of the sidebar.
    layout->addStretch(1);
    return sidebar;
}

void MainWindow::apply_logo(QLabel *label, const QString &path)
{
    const QPixmap pixmap(path);
    // A path that does not exist or cannot be decoded gives a null pixmap, and the code falls
    // through to the text badge.
    if (!pixmap.isNull()) {
        // Scaled for the screen's pixel density so the mark stays sharp on high-DPI displays.
        const qreal dpr = qApp->devicePixelRatio();
        // At a device pixel ratio of 2 the logo is scaled to 64×64 pixels and then tagged with
        // ratio 2, so it fills the 32×32 label at full resolution.
        QPixmap scaled = pixmap.scaled(QSize(32, 32) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(dpr);
        // Each branch clears the other branch's content (text here, pixmap below), so a label
        // given a logo earlier shows only what the latest call set.
        label->setText(QString());
        label->setPixmap(scaled);
        label->setStyleSheet(QStringLiteral("background: transparent;"));
        return;
    }
    // No logo: the product's initial on an accent badge.
    label->setPixmap(QPixmap());
    // This takes the first letter of the product name in upper case, which gives "C".
    label->setText(QStringLiteral("Corvane").left(1).toUpper());
    label->setStyleSheet(
        QStringLiteral("QLabel { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2);"
                       " border-radius: 9px; color: #040814; font-weight: 800; font-size: 13px; }")
            .arg(L(ACCENT), L(ACC_2)));
}

QWidget *MainWindow::_build_brand()
{
    auto *brand = new QFrame;
    brand->setObjectName(QStringLiteral("brand"));
    brand->setStyleSheet(QStringLiteral("QFrame#brand { background: transparent; border: none; border-bottom: 1px solid %1; }")
                             .arg(style::white(0.08)));
    auto *layout = new QHBoxLayout(brand);
    // The bottom margin of 18 leaves space between the brand row and its bottom border line.
    layout->setContentsMargins(10, 0, 10, 18);
    layout->setSpacing(10);

    logo_lbl = new QLabel;
    logo_lbl->setObjectName(QStringLiteral("logo"));
    logo_lbl->setFixedSize(32, 32);
    logo_lbl->setAlignment(Qt::AlignCenter);
    apply_logo(logo_lbl, _get_logo_path());
    layout->addWidget(logo_lbl);

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("brand_text"));
    column->setStyleSheet(QStringLiteral("QWidget#brand_text { background: transparent; }"));
    auto *text = new QVBoxLayout(column);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(1);
    auto *name = new QLabel(QStringLiteral("Corvane"));
    name->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600; color: %1; letter-spacing: -0.3px;").arg(L(FG)));
    auto *edition = new QLabel(QStringLiteral("Desktop · v2.4"));
    edition->setStyleSheet(QStringLiteral("font-size: 10px; color: %1; letter-spacing: 0.8px; text-transform: uppercase;")
                               .arg(L(FG_FAINT)));
    text->addWidget(name);
    text->addWidget(edition);
    layout->addWidget(column);
    layout->addStretch(1);
    return brand;
}

QPushButton *MainWindow::_make_nav_btn(const QString &text, int index)
{
    auto *button = new QPushButton(text);
    button->setFlat(true);
    button->setFixedHeight(38);
    button->setCursor(Qt::PointingHandCursor);
    // The lambda runs in this window's context, so the connection ends when the window is
    // destroyed.
    connect(button, &QPushButton::clicked, this, [this, index] { _switch_tab(index); });
    return button;
}

void MainWindow::_style_nav(QPushButton *button, bool active)
{
    // The active style uses a 2px left border with 11px padding and the inactive style uses 1px
    // with 12px, so the text starts at 13px in both cases and does not shift when selection
    // changes.
    if (active) {
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);"
                           " color: %3; border: 1px solid %4; border-left: 2px solid %5; border-radius: 10px;"
                           " text-align: left; padding: 0 0 0 11px; font-size: %6; font-weight: 500; }")
                .arg(style::rgba(ACCENT, 0.09), style::rgba(ACCENT, 0.03), L(FG), style::rgba(ACCENT, 0.14),
                     L(ACCENT), style::font_size(13.5)));
    } else {
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid transparent;"
                           " border-radius: 10px; text-align: left; padding: 0 0 0 12px; font-size: %2; font-weight: 450; }"
                           " QPushButton:hover { background: %3; color: %4; }")
                .arg(L(FG_MUTED), style::font_size(13.5), style::white(0.035), L(FG)));
    }
}

QWidget *MainWindow::_build_content_area()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("content"));
    content->setStyleSheet(QStringLiteral("QWidget#content { background: %1; }").arg(L(BG_APP)));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(_build_toolbar());

    // The order of the addWidget calls below sets each page's stack index, and it must match the
    // order of kViews and of the view indices that _switch_tab receives.
    stack = new QStackedWidget;
    stack->setObjectName(QStringLiteral("stack"));
    stack->setStyleSheet(QStringLiteral("QStackedWidget#stack { background: %1; }").arg(L(BG_APP)));
    duplicate_tab = new DuplicateTab;
    organizer_tab = new OrganizerTab;
    settings_tab = new SettingsTab;
    stack->addWidget(duplicate_tab);
    stack->addWidget(organizer_tab);
    stack->addWidget(settings_tab);
    layout->addWidget(stack, 1);

    layout->addWidget(_build_statusbar());
    return content;
}

QWidget *MainWindow::_build_toolbar()
{
    auto *toolbar = new QFrame;
    toolbar->setObjectName(QStringLiteral("toolbar"));
    toolbar->setFixedHeight(54);
    toolbar->setStyleSheet(QStringLiteral("QFrame#toolbar { background: %1; border: none; border-bottom: 1px solid %2; }")
                               .arg(L(BG_APP), style::white(0.08)));
    auto *layout = new QHBoxLayout(toolbar);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->setSpacing(8);

    crumb_lbl = new QLabel;
    // Rich text is needed because the breadcrumb is built from styled spans.
    crumb_lbl->setTextFormat(Qt::RichText);
    _update_crumb(L(kViews[DUPLICATES].crumb));
    layout->addWidget(crumb_lbl);
    layout->addStretch(1);

    // The segment switch offers only the two working views; _switch_tab hides it while Settings is
    // shown.
    seg_container = new QFrame;
    seg_container->setObjectName(QStringLiteral("seg"));
    seg_container->setStyleSheet(QStringLiteral("QFrame#seg { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                     .arg(style::white(0.04), style::white(0.08)));
    auto *seg_layout = new QHBoxLayout(seg_container);
    seg_layout->setContentsMargins(3, 3, 3, 3);
    seg_layout->setSpacing(2);
    seg_dup = _make_seg_btn(QStringLiteral("Duplicates"), DUPLICATES);
    seg_org = _make_seg_btn(QStringLiteral("AI Organizer"), ORGANIZER);
    seg_layout->addWidget(seg_dup);
    seg_layout->addWidget(seg_org);
    layout->addWidget(seg_container, 0, Qt::AlignVCenter);
    return toolbar;
}

QPushButton *MainWindow::_make_seg_btn(const QString &text, int index)
{
    auto *button = new QPushButton(text);
    button->setFixedHeight(26);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QPushButton::clicked, this, [this, index] { _switch_tab(index); });
    return button;
}

void MainWindow::_update_seg_style(int index)
{
    const QString active =
        QStringLiteral("QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);"
                       " color: %3; border: none; border-radius: 7px; font-size: %4; font-weight: 500;"
                       " padding: 0 14px; }")
            .arg(style::white(0.10), style::white(0.04), L(FG), style::font_size(12.5));
    const QString inactive =
        QStringLiteral("QPushButton { background: transparent; color: %1; border: none; border-radius: 7px;"
                       " font-size: %2; padding: 0 14px; }"
                       " QPushButton:hover { background: transparent; color: %3; }")
            .arg(L(FG_MUTED), style::font_size(12.5), L(FG));
    // Exactly one segment looks active, and neither does when the index is SETTINGS, although the
    // container is hidden then anyway.
    seg_dup->setStyleSheet(index == DUPLICATES ? active : inactive);
    seg_org->setStyleSheet(index == ORGANIZER ? active : inactive);
}

QWidget *MainWindow::_build_statusbar()
{
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("statusbar"));
    bar->setFixedHeight(30);
    bar->setStyleSheet(QStringLiteral("QFrame#statusbar { background: %1; border: none; border-top: 1px solid %2; }")
                           .arg(L(BG_BASE), style::white(0.06)));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(10);

    led_lbl = new QLabel(QStringLiteral("●"));
    scan_state_lbl = new QLabel;
    scan_state_lbl->setStyleSheet(mono_style(FG_FAINT, 11, 0.6));
    auto *dot = new QLabel(QStringLiteral("·"));
    dot->setStyleSheet(QStringLiteral("color: %1;").arg(L(FG_FAINT)));
    status_label = new QLabel(QStringLiteral("READY"));
    // Plain text keeps status strings coming from the tabs from being read as markup.
    status_label->setTextFormat(Qt::PlainText);
    status_label->setStyleSheet(mono_style(FG_FAINT, 11, 0.6));

    prog_track = new QFrame;
    prog_track->setObjectName(QStringLiteral("prog_track"));
    prog_track->setFixedSize(PROGRESS_TRACK_WIDTH, 3);
    prog_track->setStyleSheet(QStringLiteral("QFrame#prog_track { background: %1; border: none; border-radius: 2px; }")
                                  .arg(style::white(0.08)));
    // prog_bar is a child of the track and is not in any layout; its width is set by hand in
    // update_progress.
    prog_bar = new QFrame(prog_track);
    prog_bar->setObjectName(QStringLiteral("prog_bar"));
    prog_bar->setStyleSheet(
        QStringLiteral("QFrame#prog_bar { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2);"
                       " border: none; border-radius: 2px; }")
            .arg(L(ACCENT), L(ACC_2)));
    // The bar starts at zero width, so no progress is shown until the first update.
    prog_bar->setGeometry(0, 0, 0, 3);

    prog_pct = new QLabel(QStringLiteral("0%"));
    prog_pct->setStyleSheet(mono_style(FG_FAINT, 11));

    layout->addWidget(led_lbl);
    layout->addWidget(scan_state_lbl);
    layout->addWidget(dot);
    layout->addWidget(status_label);
    layout->addStretch(1);
    layout->addWidget(prog_track, 0, Qt::AlignVCenter);
    layout->addWidget(prog_pct);

    // The window starts in the IDLE state with the mint indicator.
    _set_scanning(false);
    return bar;
}

void MainWindow::_switch_tab(int index)
{
    // Indices outside the three views are ignored, which keeps the kViews lookup below inside the
    // array.
    if (index < DUPLICATES || index > SETTINGS)
        return;
    stack->setCurrentIndex(index);
    _style_nav(nav_dup, index == DUPLICATES);
    _style_nav(nav_org, index == ORGANIZER);
    _style_nav(nav_set, index == SETTINGS);
    _update_crumb(L(kViews[size_t(index)].crumb));
    // Settings is not a working view, so the segment switch is hidden there and its style is left
    // unchanged.
    const bool working_view = index != SETTINGS;
    seg_container->setVisible(working_view);
    if (working_view)
        _update_seg_style(index);
}

void MainWindow::open_settings()
{
    _switch_tab(SETTINGS);
}

void MainWindow::update_progress(int current, int total)
{
    int pct = 0;
    // Integer truncation rounds down: current 3 of total 8 gives 37.5, stored as 37. A total of
    // zero or less leaves pct at 0 and so avoids dividing by zero.
    if (total > 0)
        pct = int(double(current) / double(total) * 100.0);
    // The clamp keeps the bar inside the track; at 37% the bar is 37 * PROGRESS_TRACK_WIDTH / 100
    // pixels wide.
    prog_bar->setGeometry(0, 0, std::clamp(pct, 0, 100) * PROGRESS_TRACK_WIDTH / 100, prog_track->height());
    prog_pct->setText(QString::number(pct) + QLatin1Char('%'));
    // The window shows WORKING only strictly between 0% and 100%, so both the starting report and
    // the finishing report return it to IDLE.
    _set_scanning(total > 0 && pct > 0 && pct < 100);
}

void MainWindow::_set_scanning(bool working)
{
    // The same flag drives both the indicator colour (accent while working, mint when idle) and
    // the state text.
    led_lbl->setStyleSheet(QStringLiteral("color: %1; font-size: 8px;").arg(L(working ? ACCENT : MINT)));
    scan_state_lbl->setText(working ? QStringLiteral("WORKING") : QStringLiteral("IDLE"));
}

void MainWindow::_update_crumb(const QString &name)
{
    // The same span template renders both the "Workspace" root and the separator, each in its own
    // colour.
    const QString run = QStringLiteral("<span style=\"font-size: 12px; color: %1;\">%2</span>");
    crumb_lbl->setText(run.arg(L(FG_MUTED), QStringLiteral("Workspace"))
                       + run.arg(L(FG_FAINT), QStringLiteral(" › "))
                       + QStringLiteral("<span style=\"font-size: 12px; color: %1; font-weight: 500;\">%2</span>")
                             .arg(L(FG), name.toHtmlEscaped()));
}

void MainWindow::_on_status(const QString &text)
{
    status_label->setText(text);
}

QString MainWindow::lookup_asset(const QString &file_name)
{
    // The directory of the executable is searched first. If it is empty, the search goes straight
    // to the source-tree fallback.
    const QString exe_dir = QCoreApplication::applicationDirPath();
    if (!exe_dir.isEmpty()) {
        // Installed or built: beside the executable, its _internal folder, the data folder.
        const QStringList dirs{exe_dir, exe_dir + QStringLiteral("/_internal"),
                               exe_dir + QStringLiteral("/../share/corvane")};
        for (const QString &dir : dirs) {
            const QString path = QDir(dir).filePath(file_name);
            if (QFileInfo::exists(path))
                return QDir::cleanPath(path);
        }
    }
#ifdef CORVANE_SOURCE_DIR
    // Run from the source tree: its top folder, where the assets folder lives.
    for (const QString &dir : {QStringLiteral(CORVANE_SOURCE_DIR), QStringLiteral(CORVANE_SOURCE_DIR "/assets")}) {
        const QString path = QDir(dir).filePath(file_name);
        if (QFileInfo::exists(path))
            return path;
    }
#endif
    // When no candidate exists, the bare file name is returned and Qt resolves it against the
    // working directory. If that also fails, the icon is empty and apply_logo draws the letter
    // badge.
    return file_name;
}

QString MainWindow::_get_icon_path()
{
    return lookup_asset(QStringLiteral("corvane_app.ico"));
}

QString MainWindow::_get_logo_path()
{
    return lookup_asset(QStringLiteral("corvane_logo.png"));
}
