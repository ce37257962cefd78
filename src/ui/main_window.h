#pragma once

#include <QMainWindow>
#include <QString>

class DuplicateTab;
class OrganizerTab;
class SettingsTab;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;

// The one top-level window: sidebar navigation on the left; on the right a toolbar with the
// breadcrumb and the segmented switch, the stack of the three views, and the status bar.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Stack indices of the views.
    enum View { DUPLICATES = 0, ORGANIZER = 1, SETTINGS = 2 };

    MainWindow();

    // Selects the settings view, exactly as _switch_tab(SETTINGS).
    void open_settings();
    // Shows a progress report: bar width, percentage and the IDLE/WORKING light.
    void update_progress(int current, int total);
    // Makes `index` the shown view and updates navigation, breadcrumb and segmented switch.
    void _switch_tab(int index);
    // WORKING with the accent light, or IDLE with the mint light.
    void _set_scanning(bool working);
    // Sets the breadcrumb's last run to `name`.
    void _update_crumb(const QString &name);

    // Where the window icon and the sidebar logo are found (see lookup_asset).
    static QString _get_icon_path();
    static QString _get_logo_path();

    // The first existing place of `file_name`: beside the executable, its `_internal` folder,
    // the installed data folder; then the source tree; otherwise the bare name, which
    // resolves against the working directory.
    static QString lookup_asset(const QString &file_name);

    // Shows the image at `path` in the 32 x 32 logo label, or the letter badge when it
    // cannot be loaded.
    static void apply_logo(QLabel *label, const QString &path);

    // Width of the progress track in pixels.
    static constexpr int PROGRESS_TRACK_WIDTH = 120;

    QStackedWidget *stack = nullptr;
    DuplicateTab *duplicate_tab = nullptr;
    OrganizerTab *organizer_tab = nullptr;
    SettingsTab *settings_tab = nullptr;

    QPushButton *nav_dup = nullptr;
    QPushButton *nav_org = nullptr;
    QPushButton *nav_set = nullptr;

    QLabel *logo_lbl = nullptr;
    QLabel *crumb_lbl = nullptr;
    QFrame *seg_container = nullptr;
    QPushButton *seg_dup = nullptr;
    QPushButton *seg_org = nullptr;

    QLabel *led_lbl = nullptr;
    QLabel *scan_state_lbl = nullptr;
    QLabel *status_label = nullptr;
    QFrame *prog_track = nullptr;
    QFrame *prog_bar = nullptr;
    QLabel *prog_pct = nullptr;

private:
    void init_ui();
    QWidget *_build_sidebar();
    QWidget *_build_brand();
    QPushButton *_make_nav_btn(const QString &text, int index);
    QWidget *_build_content_area();
    QWidget *_build_toolbar();
    QWidget *_build_statusbar();
    QPushButton *_make_seg_btn(const QString &text, int index);
    void _style_nav(QPushButton *button, bool active);
    void _update_seg_style(int index);
    void _on_status(const QString &text);
};
