#pragma once

#include "core/duplicate_detector.h"
#include "core/file_info.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <memory>

class DuplicateCard;
class DuplicateDialogs;
class DuplicateGrouperThread;
class DuplicateResults;
class FileScannerThread;
class FilterChip;
class QFrame;
class QLabel;
class QPushButton;
class QThread;
class StatTile;
class ThumbnailLoader;

// The Duplicate Finder view: pick a folder, scan it, group the copies, mark what to keep
// and remove the rest.
class DuplicateTab : public QWidget {
    Q_OBJECT
public:
    explicit DuplicateTab(QWidget *parent = nullptr);
    ~DuplicateTab() override;

    // Replaces the dialogs (folder chooser, message boxes); tests answer them.
    void set_dialogs(std::unique_ptr<DuplicateDialogs> dialogs);

    // Number of thumbnails of the cards built so far still being decoded.
    int thumbnails_pending() const;

    FileScannerThread *scanner_thread = nullptr;
    DuplicateGrouperThread *grouper_thread = nullptr;
    FileInfoList analyzed_files;
    DuplicateGroupList duplicate_groups;
    QList<QPair<DuplicateCard *, FileInfoPtr>> cards;
    QString current_path;
    QString _filter = QStringLiteral("all");

    QPushButton *new_scan_btn = nullptr;
    QFrame *path_input = nullptr;
    QLabel *path_text = nullptr;
    QPushButton *btn_browse = nullptr;
    QPushButton *btn_scan = nullptr;
    StatTile *tile_scanned = nullptr;
    StatTile *tile_groups = nullptr;
    StatTile *tile_space = nullptr;
    StatTile *tile_keep = nullptr;
    QFrame *filter_bar = nullptr;
    FilterChip *chip_all = nullptr;
    FilterChip *chip_img = nullptr;
    FilterChip *chip_vid = nullptr;
    FilterChip *chip_doc = nullptr;
    QPushButton *btn_auto = nullptr;
    QPushButton *btn_deselect = nullptr;
    QPushButton *btn_remove = nullptr;
    QFrame *empty_state = nullptr;
    DuplicateResults *results_widget = nullptr;

public slots:
    void browse_folder();
    void start_scan();
    void clear_results();
    void on_scan_complete(const FileInfoList &files);
    void on_grouping_complete(const DuplicateGroupList &groups);
    void _apply_filter(const QString &fid);
    void _auto_select_best();
    void _deselect_all();
    void remove_duplicates();
    void _update_stats();

signals:
    void status_updated(const QString &text);
    void progress_updated(int current, int total);

public:
    void _update_chip_counts();
    DuplicateGroupList _filtered_groups() const;
    void _render_groups();
    QFrame *_build_group_card(int idx, const DuplicateGroup &group);
    QFrame *_build_empty_state();

private:
    void init_ui();
    QWidget *_build_header();
    QWidget *_build_picker_row();
    QWidget *_build_tiles_row();
    QFrame *_build_filter_bar();
    void _style_path_input(bool chosen);

    void _clear_cards();
    // One entry per card on display, built or not yet: the record and its keep state.
    QList<QPair<FileInfoPtr, bool>> _display_states() const;
    // Retires a worker whose results are no longer wanted; it is deleted once it stops.
    void _retire(QThread *worker);

    std::unique_ptr<DuplicateDialogs> _dialogs;
    ThumbnailLoader *_thumbnails = nullptr;
    DuplicateGroupList _display_groups;          // groups on display, in order
    QList<QList<DuplicateCard *>> _group_cards;  // their cards, empty until built
};
