/*
 * Drives the duplicate-finder page: choosing a folder, scanning it on a worker thread, grouping
 * the results on a second worker, showing the groups and removing the copies the user does not
 * keep. Control runs browse_folder → start_scan → on_scan_complete → on_grouping_complete →
 * _render_groups. Each worker signal goes through a lambda that ignores a worker no longer held in
 * scanner_thread or grouper_thread, and `_retire` cancels and disposes of superseded workers. The
 * shown groups live in _display_groups, with their built cards in _group_cards at the same index,
 * while `cards` pairs every built card with its record. Because DuplicateResults builds group
 * cards lazily, the statistics and the removal read unbuilt groups from each record's is_best
 * flag.
 */
#include "ui/duplicate_tab.h"

#include "core/config_store.h"
#include "core/duplicate_grouper.h"
#include "core/file_operations.h"
#include "core/scanner.h"
#include "ui/duplicate_cards.h"
#include "ui/duplicate_dialogs.h"
#include "ui/duplicate_results.h"
#include "ui/duplicate_style.h"
#include "ui/duplicate_thumbnails.h"
#include "ui/palette.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Returns empty only for exactly one, so the text reads "0 files", "1 file", "2 files".
QString plural_s(qsizetype n) { return n == 1 ? QString() : QStringLiteral("s"); }

// "images" requires every member to be an image, while "videos" and "docs" need only one member of
// that type. "all" and any unknown id let every group through. An empty group passes "images",
// because all_of is true on an empty range.
bool passes(const DuplicateGroup &group, const QString &fid)
{
    auto has = [&](const char *type) {
        return std::any_of(group.cbegin(), group.cend(),
                           [&](const FileInfoPtr &f) { return f->type == QLatin1String(type); });
    };
    if (fid == QLatin1String("images"))
        return std::all_of(group.cbegin(), group.cend(),
                           [](const FileInfoPtr &f) { return f->type == QLatin1String("image"); });
    if (fid == QLatin1String("videos"))
        return has("video");
    if (fid == QLatin1String("docs"))
        return has("document");
    return true;
}

// Counts over whatever list it is given. The chip labels pass the full group list, so the counts
// ignore the active filter.
qsizetype count_passing(const DuplicateGroupList &groups, const QString &fid)
{
    return std::count_if(groups.cbegin(), groups.cend(), [&](const DuplicateGroup &g) { return passes(g, fid); });
}

// IMAGE_SIMILARITY as a fraction: a percentage, clamped to 0..100; 95 when unreadable.
double read_image_similarity()
{
    bool ok = false;
    double percent = ConfigStore::read(QStringLiteral("IMAGE_SIMILARITY"), QStringLiteral("95")).trimmed().toDouble(&ok);
    if (!ok)
        percent = 95.0;
    return std::clamp(percent, 0.0, 100.0) / 100.0;
}

// Plain-text format makes the label show its text literally, so a file type or path containing '<'
// is never read as markup.
QLabel *plain_label(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

// `_dialogs` starts with the default dialogs, so it is never null. The list and duplicate
// metatypes are registered before any worker exists, because signals that carry these types across
// threads need them registered.
DuplicateTab::DuplicateTab(QWidget *parent)
    : QWidget(parent), _dialogs(std::make_unique<DuplicateDialogs>())
{
    qRegisterMetaType<FileInfoList>();
    register_duplicate_metatypes();
    _thumbnails = new ThumbnailLoader(this);
    init_ui();
}

DuplicateTab::~DuplicateTab()
{
    // Stop the workers before the children go: their destructors wait for them.
    if (scanner_thread)
        scanner_thread->cancel();
    if (grouper_thread)
        grouper_thread->cancel();
}

void DuplicateTab::set_dialogs(std::unique_ptr<DuplicateDialogs> dialogs)
{
    // A null argument restores the default dialogs, which keeps every `_dialogs->` call below
    // valid.
    _dialogs = dialogs ? std::move(dialogs) : std::make_unique<DuplicateDialogs>();
}

int DuplicateTab::thumbnails_pending() const { return _thumbnails->pending(); }

// ---------------------------------------------------------------------------------------
// Layout

void DuplicateTab::init_ui()
{
    // WA_StyledBackground makes the tab paint the background from the DuplicateTab rule of
    // view_page.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(dupstyle::view_page());

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The whole page scrolls, results included, and widgetResizable makes the page follow the
    // viewport width. DuplicateResults uses the enclosing scroll area to decide which rows to
    // build.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("dupScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The viewport does not fill itself, so the transparent scroll area and page let the tab's
    // background show through.
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("dupPage"));
    page->setAttribute(Qt::WA_StyledBackground, true);
    auto *lay = new QVBoxLayout(page);
    lay->setContentsMargins(28, 24, 28, 24);
    lay->setSpacing(16);

    lay->addWidget(_build_header());
    lay->addWidget(_build_picker_row());
    lay->addWidget(_build_tiles_row());
    lay->addWidget(_build_filter_bar());

    // The empty state and the results share stretch factor 1. clear_results and _render_groups
    // show one of them and hide the other.
    empty_state = _build_empty_state();
    lay->addWidget(empty_state, 1);

    results_widget = new DuplicateResults(page);
    results_widget->setObjectName(QStringLiteral("resultsWidget"));
    results_widget->hide();
    lay->addWidget(results_widget, 1);

    scroll->setWidget(page);
}

QWidget *DuplicateTab::_build_header()
{
    auto *row_w = new QWidget;
    auto *row = new QHBoxLayout(row_w);
    row->setContentsMargins(0, 0, 0, 0);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(8);
    auto *title = new QLabel(row_w);
    title->setObjectName(QStringLiteral("dupTitle"));
    title->setTextFormat(Qt::RichText);
    // Rich text is needed for the two-tone, two-style title. The palette tokens are inserted as
    // colours inline, because this label has no sheet of its own.
    title->setText(QStringLiteral("<span style=\"font-size:38px; font-weight:300; letter-spacing:-1px; color:%1;\">"
                                  "Duplicate </span><span style=\"font-size:38px; font-style:italic; font-weight:300;"
                                  " color:%2;\">Finder</span>")
                       .arg(QLatin1String(palette::FG), QLatin1String(palette::ACCENT)));
    auto *desc = plain_label(
        QStringLiteral("Detect identical files by cryptographic hash and visually-similar images by perceptual "
                       "fingerprint. Click a card to mark it as Keep — the rest move safely to the Recycle Bin."),
        row_w);
    desc->setObjectName(QStringLiteral("dupDescription"));
    desc->setWordWrap(true);
    desc->setStyleSheet(dupstyle::description());
    titles->addWidget(title);
    titles->addWidget(desc);
    row->addLayout(titles, 1);

    // Hidden until a grouping produces at least one group. Clicking it only clears the results;
    // the chosen folder stays, so clear_results re-enables Scan.
    new_scan_btn = new QPushButton(QStringLiteral("New scan"), row_w);
    new_scan_btn->setFixedHeight(32);
    new_scan_btn->setCursor(Qt::PointingHandCursor);
    new_scan_btn->setStyleSheet(dupstyle::new_scan_button());
    new_scan_btn->hide();
    connect(new_scan_btn, &QPushButton::clicked, this, &DuplicateTab::clear_results);
    row->addWidget(new_scan_btn, 0, Qt::AlignTop);
    return row_w;
}

QWidget *DuplicateTab::_build_picker_row()
{
    auto *row_w = new QWidget;
    auto *row = new QHBoxLayout(row_w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    path_input = new QFrame(row_w);
    path_input->setObjectName(QStringLiteral("pathInput"));
    path_input->setFixedHeight(48);
    auto *inner = new QHBoxLayout(path_input);
    inner->setContentsMargins(12, 0, 12, 0);
    inner->setSpacing(8);
    auto *sign = plain_label(QStringLiteral("📁"), path_input);
    sign->setObjectName(QStringLiteral("pathSign"));
    path_text = plain_label(QStringLiteral("Select folder to scan for duplicates…"), path_input);
    path_text->setObjectName(QStringLiteral("pathText"));
    // A long folder must not widen the window; the label clips what does not fit.
    path_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    inner->addWidget(sign);
    inner->addWidget(path_text, 1);
    // This must come after path_text exists, because it styles both the frame and the text.
    _style_path_input(false);
    row->addWidget(path_input, 1);

    btn_browse = new QPushButton(QStringLiteral("Browse…"), row_w);
    btn_browse->setFixedHeight(48);
    btn_browse->setMinimumWidth(90);
    btn_browse->setCursor(Qt::PointingHandCursor);
    btn_browse->setStyleSheet(dupstyle::browse_button());
    connect(btn_browse, &QPushButton::clicked, this, &DuplicateTab::browse_folder);
    row->addWidget(btn_browse);

    btn_scan = new QPushButton(QStringLiteral("  Scan"), row_w);
    btn_scan->setFixedHeight(48);
    btn_scan->setMinimumWidth(110);
    btn_scan->setCursor(Qt::PointingHandCursor);
    btn_scan->setStyleSheet(dupstyle::scan_button());
    // Stays disabled until browse_folder sets current_path.
    btn_scan->setEnabled(false);
    connect(btn_scan, &QPushButton::clicked, this, &DuplicateTab::start_scan);
    row->addWidget(btn_scan);
    return row_w;
}

QWidget *DuplicateTab::_build_tiles_row()
{
    auto *row_w = new QWidget;
    auto *row = new QHBoxLayout(row_w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    tile_scanned = new StatTile(QStringLiteral("Files Scanned"), false, row_w);
    tile_groups = new StatTile(QStringLiteral("Duplicate Groups"), false, row_w);
    tile_space = new StatTile(QStringLiteral("Space Recoverable"), true, row_w);
    tile_keep = new StatTile(QStringLiteral("Will Keep"), false, row_w);
    for (StatTile *t : {tile_scanned, tile_groups, tile_space, tile_keep})
        row->addWidget(t);
    return row_w;
}

QFrame *DuplicateTab::_build_filter_bar()
{
    filter_bar = new QFrame;
    filter_bar->setObjectName(QStringLiteral("filterBar"));
    filter_bar->setStyleSheet(dupstyle::filter_bar());
    auto *row = new QHBoxLayout(filter_bar);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);

    auto *label = plain_label(QStringLiteral("Filter"), filter_bar);
    label->setObjectName(QStringLiteral("filterLabel"));
    // A sheet cannot set letter spacing or capitalisation, so both go on the label's font.
    QFont f = dupstyle::spaced_font(label->font(), 1.0);
    f.setCapitalization(QFont::AllUppercase);
    label->setFont(f);
    row->addWidget(label);

    // Each entry holds the address of the member that receives the chip, so chip_all through
    // chip_doc are assigned inside the loop. The id is the string that passes() compares.
    struct ChipDef { FilterChip **chip; const char *label; const char *id; };
    const ChipDef defs[] = {{&chip_all, "All", "all"},
                            {&chip_img, "Images", "images"},
                            {&chip_vid, "Videos", "videos"},
                            {&chip_doc, "Documents", "docs"}};
    for (const ChipDef &d : defs) {
        auto *chip = new FilterChip(QString::fromLatin1(d.label), 0, filter_bar);
        *d.chip = chip;
        const QString id = QString::fromLatin1(d.id);
        chip->setProperty("filter_id", id);
        // The id is captured by value. _apply_filter then sets the checked state of all four chips
        // from it.
        connect(chip, &QPushButton::clicked, this, [this, id] { _apply_filter(id); });
        row->addWidget(chip);
    }
    // Only the checked look is set here; the filter id itself comes from _filter.
    chip_all->setChecked(true);
    row->addStretch();

    btn_auto = new QPushButton(QStringLiteral("Auto-select best"), filter_bar);
    btn_deselect = new QPushButton(QStringLiteral("Deselect all"), filter_bar);
    for (QPushButton *b : {btn_auto, btn_deselect}) {
        b->setFixedHeight(28);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(dupstyle::plain_button());
        row->addWidget(b);
    }
    connect(btn_auto, &QPushButton::clicked, this, &DuplicateTab::_auto_select_best);
    connect(btn_deselect, &QPushButton::clicked, this, &DuplicateTab::_deselect_all);

    // The placeholder text is replaced by _update_stats once groups exist.
    btn_remove = new QPushButton(QStringLiteral("Remove 0 files to Recycle Bin"), filter_bar);
    btn_remove->setFixedHeight(32);
    btn_remove->setCursor(Qt::PointingHandCursor);
    btn_remove->setStyleSheet(dupstyle::remove_button());
    btn_remove->setEnabled(false);
    connect(btn_remove, &QPushButton::clicked, this, &DuplicateTab::remove_duplicates);
    row->addWidget(btn_remove);

    filter_bar->hide();
    return filter_bar;
}

QFrame *DuplicateTab::_build_empty_state()
{
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("emptyState"));
    panel->setMinimumHeight(260);
    panel->setStyleSheet(dupstyle::empty_state());
    auto *lay = new QVBoxLayout(panel);
    lay->setAlignment(Qt::AlignCenter);
    lay->setSpacing(12);

    auto *icon = new QFrame(panel);
    icon->setObjectName(QStringLiteral("emptyIcon"));
    icon->setFixedSize(54, 54);
    auto *icon_lay = new QVBoxLayout(icon);
    icon_lay->setContentsMargins(0, 0, 0, 0);
    auto *glyph = plain_label(QStringLiteral("🔍"), icon);
    glyph->setObjectName(QStringLiteral("emptyIconGlyph"));
    glyph->setAlignment(Qt::AlignCenter);
    icon_lay->addWidget(glyph);
    lay->addWidget(icon, 0, Qt::AlignHCenter);

    auto *title = plain_label(QStringLiteral("Choose a folder to analyse"), panel);
    title->setObjectName(QStringLiteral("emptyTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(dupstyle::spaced_font(title->font(), -0.3));
    lay->addWidget(title);

    auto *text = plain_label(
        QStringLiteral("Point Corvane at a drive or folder. We'll index every file, compare cryptographic and "
                       "perceptual hashes, and group copies so you can reclaim space without losing anything "
                       "important."),
        panel);
    text->setObjectName(QStringLiteral("emptyText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    // A wrapped label under a centring layout gets only its narrow size hint and loses lines;
    // give it its full width and the height its lines need at that width.
    text->setFixedWidth(420);
    // Polishing first applies the sheet's 12.5px font, so heightForWidth measures the lines in the
    // font they will actually be drawn with.
    text->ensurePolished();
    text->setMinimumHeight(text->heightForWidth(420));
    lay->addWidget(text, 0, Qt::AlignHCenter);

    auto *tags = new QHBoxLayout;
    tags->setSpacing(8);
    tags->addStretch();
    for (const char *t : {"SHA-256 exact match", "pHash visual similarity", "Recycle-Bin safe delete"}) {
        auto *tag = plain_label(QString::fromUtf8(t), panel);
        tag->setObjectName(QStringLiteral("emptyTag"));
        tag->setFont(dupstyle::spaced_font(tag->font(), 0.3));
        tags->addWidget(tag);
    }
    tags->addStretch();
    lay->addLayout(tags);
    return panel;
}

// DuplicateResults calls this when row `idx` comes near the view, and `idx` indexes both
// _display_groups and _group_cards. Each file card is recorded in `cards` and in
// _group_cards[idx]. A non-empty entry in _group_cards is what later code uses to tell a built
// group from an unbuilt one.
QFrame *DuplicateTab::_build_group_card(int idx, const DuplicateGroup &group)
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("groupCard"));
    card->setStyleSheet(dupstyle::group_card());
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto *header = new QFrame(card);
    header->setObjectName(QStringLiteral("groupHeader"));
    header->setFixedHeight(48);
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(16, 0, 16, 0);
    h->setSpacing(10);

    // The savings assume one copy of the largest file stays. For example, sizes 300, 500 and 500
    // give total 1300 and largest 500, so 800 bytes are passed to format_mib_2.
    qint64 total = 0;
    qint64 largest = 0;
    for (const FileInfoPtr &f : group) {
        total += f->size_bytes;
        largest = std::max(largest, f->size_bytes);
    }
    // The tag shows the first member's type; an empty group shows "unknown".
    const QString type = group.isEmpty() ? QStringLiteral("unknown") : group.first()->type;

    // Numbering follows the position in the filtered display, so "Group 1" is the first visible
    // group under the current filter.
    auto *title = plain_label(QStringLiteral("Group %1  ·  %2 copies").arg(idx + 1).arg(group.size()), header);
    title->setObjectName(QStringLiteral("groupTitle"));
    auto *tag = plain_label(type + QStringLiteral(" group"), header);
    tag->setObjectName(QStringLiteral("groupTag"));
    auto *saves = plain_label(QStringLiteral("Saves %1 MB").arg(format_mib_2(total - largest)), header);
    saves->setObjectName(QStringLiteral("groupSaves"));
    h->addWidget(title, 0, Qt::AlignVCenter);
    h->addWidget(tag, 0, Qt::AlignVCenter);
    h->addStretch();
    h->addWidget(saves, 0, Qt::AlignVCenter);
    v->addWidget(header);

    auto *body = new QWidget(card);
    body->setObjectName(QStringLiteral("groupBody"));
    auto *b = new QHBoxLayout(body);
    b->setContentsMargins(14, 14, 14, 14);
    b->setSpacing(10);
    b->setAlignment(Qt::AlignLeft);
    for (const FileInfoPtr &f : group) {
        auto *dc = new DuplicateCard(f, body);
        b->addWidget(dc);
        cards.append({dc, f});
        _group_cards[idx].append(dc);
        // Every keep toggle recomputes the tiles and the remove button.
        connect(dc, &DuplicateCard::selection_changed, this, &DuplicateTab::_update_stats);
        if (f->type == QLatin1String("image"))
            _thumbnails->request(dc);
    }
    b->addStretch();
    v->addWidget(body);
    return card;
}

void DuplicateTab::_style_path_input(bool chosen)
{
    path_input->setStyleSheet(dupstyle::path_input(chosen));
    path_text->setStyleSheet(dupstyle::path_text(chosen));
}

// ---------------------------------------------------------------------------------------
// Workflow

void DuplicateTab::browse_folder()
{
    // An empty result means the user cancelled, and then nothing changes.
    const QString dir = _dialogs->choose_folder(this, QStringLiteral("Select Directory to Scan"));
    if (dir.isEmpty())
        return;
    // Whatever still runs belongs to the previous folder.
    _retire(scanner_thread);
    // The pointers are cleared so that a later _retire, start_scan or the destructor never reaches
    // the retired object, which deletes itself later.
    scanner_thread = nullptr;
    _retire(grouper_thread);
    grouper_thread = nullptr;

    current_path = dir;
    const QString shown = QDir::toNativeSeparators(dir);
    path_text->setText(shown);
    path_text->setToolTip(dupstyle::plain_tooltip(shown));
    _style_path_input(true);
    btn_scan->setEnabled(true);
    // This runs after current_path is set, so its final step leaves Scan enabled.
    clear_results();
}

void DuplicateTab::start_scan()
{
    if (current_path.isEmpty())
        return;
    // The exclusions are read fresh for each scan and passed to the scanner.
    const QStringList fragments = ConfigStore::exclusions();

    clear_results();
    btn_scan->setEnabled(false);
    btn_remove->setEnabled(false);
    new_scan_btn->hide();
    filter_bar->hide();

    // The old scanner pointer is overwritten just below. The grouper is cleared because a new one
    // is created only by the next scan result.
    _retire(scanner_thread);
    _retire(grouper_thread);
    grouper_thread = nullptr;

    auto *t = new FileScannerThread(current_path, fragments, this);
    scanner_thread = t;
    // Each handler compares the worker it captured with the current one, as a second guard beside
    // the disconnect in _retire.
    connect(t, &FileScannerThread::progress_updated, this, [this, t](int current, int total) {
        if (t == scanner_thread)
            emit progress_updated(current, total);
    });
    connect(t, &FileScannerThread::status_updated, this, [this, t](const QString &text) {
        if (t == scanner_thread)
            emit status_updated(text);
    });
    connect(t, &FileScannerThread::scan_complete, this, [this, t](const FileInfoList &files) {
        if (t == scanner_thread)
            on_scan_complete(files);
    });
    // A failed scan reports itself and lets the user try again.
    connect(t, &FileScannerThread::error_occurred, this, [this, t](const QString &message) {
        if (t != scanner_thread)
            return;
        emit status_updated(QStringLiteral("Error: ") + message);
        btn_scan->setEnabled(true);
    });
    t->start();
}

void DuplicateTab::clear_results()
{
    _clear_cards();
    for (StatTile *tile : {tile_scanned, tile_groups, tile_space, tile_keep})
        tile->set_value(QStringLiteral("—"));
    // This resets the shared progress display to 0 of 100.
    emit progress_updated(0, 100);
    results_widget->hide();
    empty_state->show();
    new_scan_btn->hide();
    filter_bar->hide();
    btn_scan->setEnabled(!current_path.isEmpty());
}

void DuplicateTab::on_scan_complete(const FileInfoList &files)
{
    // This first figure is provisional: _update_stats later overwrites tile_scanned with the
    // number of files inside groups.
    analyzed_files = files;
    tile_scanned->set_value(QString::number(files.size()),
                            QStringLiteral("Across %1 total files").arg(files.size()));
    emit status_updated(QStringLiteral("Scan complete – grouping duplicates…"));

    // The setting is read at each grouping, so a change to it applies from the next scan.
    const double similarity = read_image_similarity();
    _retire(grouper_thread);
    auto *g = new DuplicateGrouperThread(files, similarity, this);
    grouper_thread = g;
    connect(g, &DuplicateGrouperThread::status_updated, this, [this, g](const QString &text) {
        if (g == grouper_thread)
            emit status_updated(text);
    });
    connect(g, &DuplicateGrouperThread::progress_updated, this, [this, g](int current, int total) {
        if (g == grouper_thread)
            emit progress_updated(current, total);
    });
    connect(g, &DuplicateGrouperThread::grouping_complete, this, [this, g](const DuplicateGroupList &groups) {
        if (g == grouper_thread)
            on_grouping_complete(groups);
    });
    g->start();
}

void DuplicateTab::on_grouping_complete(const DuplicateGroupList &groups)
{
    // Chip counts are set before rendering. _render_groups also updates the stats, but only when
    // some group passes the filter, so the call after it covers the empty case.
    duplicate_groups = groups;
    _update_chip_counts();
    _render_groups();
    _update_stats();
    btn_scan->setEnabled(!current_path.isEmpty());
    // With no groups, the filter bar, remove button and New scan stay hidden, and _render_groups
    // has already shown the empty state.
    if (!groups.isEmpty()) {
        btn_remove->setEnabled(true);
        filter_bar->show();
        new_scan_btn->show();
    }
    emit status_updated(QStringLiteral("Ready"));
}

void DuplicateTab::_update_chip_counts()
{
    chip_all->setText(QStringLiteral("All  %1").arg(count_passing(duplicate_groups, QStringLiteral("all"))));
    chip_img->setText(QStringLiteral("Images  %1").arg(count_passing(duplicate_groups, QStringLiteral("images"))));
    chip_vid->setText(QStringLiteral("Videos  %1").arg(count_passing(duplicate_groups, QStringLiteral("videos"))));
    chip_doc->setText(QStringLiteral("Documents  %1").arg(count_passing(duplicate_groups, QStringLiteral("docs"))));
}

DuplicateGroupList DuplicateTab::_filtered_groups() const
{
    DuplicateGroupList out;
    for (const DuplicateGroup &g : duplicate_groups) {
        if (passes(g, _filter))
            out.append(g);
    }
    return out;
}

void DuplicateTab::_apply_filter(const QString &fid)
{
    // _filter must be set before rendering, because _filtered_groups reads it.
    _filter = fid;
    for (FilterChip *chip : {chip_all, chip_img, chip_vid, chip_doc}) {
        {
            // With signals blocked, setChecked notifies no one, so the chip's look is refreshed by
            // the explicit _update_style call below.
            const QSignalBlocker block(chip);
            chip->setChecked(chip->property("filter_id").toString() == fid);
        }
        chip->_update_style();
    }
    _render_groups();
}

void DuplicateTab::_clear_cards()
{
    // The thumbnail loader is reset before the cards go, so no pending request still refers to a
    // card that the results column is discarding.
    _thumbnails->reset();
    results_widget->clear();
    cards.clear();
    _display_groups.clear();
    _group_cards.clear();
}

void DuplicateTab::_render_groups()
{
    _clear_cards();
    DuplicateGroupList groups = _filtered_groups();
    if (groups.isEmpty()) {
        results_widget->hide();
        empty_state->show();
        return;
    }
    empty_state->hide();
    _display_groups = std::move(groups);
    // One list per shown group, left empty until that group's card is built.
    _group_cards = QList<QList<DuplicateCard *>>(_display_groups.size());
    QList<int> members;
    members.reserve(_display_groups.size());
    for (const DuplicateGroup &g : std::as_const(_display_groups))
        members.append(static_cast<int>(g.size()));
    // Group cards are built as their rows come into view.
    results_widget->set_rows(members, [this](int i) { return _build_group_card(i, _display_groups.at(i)); });
    results_widget->show();
    _update_stats();
}

QList<QPair<FileInfoPtr, bool>> DuplicateTab::_display_states() const
{
    // A card not built yet will start from its record's flag, so the flag stands for it.
    QList<QPair<FileInfoPtr, bool>> out;
    for (qsizetype i = 0; i < _display_groups.size(); ++i) {
        const QList<DuplicateCard *> &built = _group_cards.at(i);
        // A built group reports its checkboxes, which carry the user's clicks. An unbuilt group
        // uses is_best, where no value counts as not kept.
        if (!built.isEmpty()) {
            for (DuplicateCard *card : built)
                out.append({card->file_info, card->keep_checkbox->isChecked()});
        } else {
            for (const FileInfoPtr &f : _display_groups.at(i))
                out.append({f, f->is_best.value_or(false)});
        }
    }
    return out;
}

void DuplicateTab::_update_stats()
{
    qsizetype files_in_groups = 0;
    // The group and file counts cover every group, while the keep and remove figures cover only
    // the groups shown under the current filter.
    for (const DuplicateGroup &g : duplicate_groups)
        files_in_groups += g.size();
    const qsizetype groups = duplicate_groups.size();

    qsizetype to_remove = 0;
    qsizetype to_keep = 0;
    qint64 space = 0;
    for (const auto &[info, kept] : _display_states()) {
        if (kept) {
            ++to_keep;
        } else {
            ++to_remove;
            space += info->size_bytes;
        }
    }
    // Returns the number text and its unit separately; they are joined with a space for the tile.
    const auto [space_text, unit] = format_space(space);

    tile_scanned->set_value(QString::number(files_in_groups), QStringLiteral("Across %1 duplicate groups").arg(groups));
    tile_groups->set_value(QString::number(groups));
    tile_space->set_value(space_text + QLatin1Char(' ') + unit,
                          QStringLiteral("%1 files queued for removal").arg(to_remove));
    tile_keep->set_value(QString::number(to_keep), QStringLiteral("1 per group · highest quality"));
    btn_remove->setText(QStringLiteral("Remove %1 file%2 to Recycle Bin").arg(to_remove).arg(plural_s(to_remove)));
    btn_remove->setEnabled(to_remove > 0);
}

void DuplicateTab::_auto_select_best()
{
    // Only built cards are touched. Unbuilt groups already report is_best and will be built from
    // it.
    for (const auto &[card, info] : cards)
        card->set_selected(info->is_best.value_or(false));
    _update_stats();
}

void DuplicateTab::_deselect_all()
{
    // Unbuilt groups have their records' flags cleared, so they report not kept now and are built
    // unchecked later. This changes the shared records.
    for (qsizetype i = 0; i < _display_groups.size(); ++i) {
        if (_group_cards.at(i).isEmpty()) {
            for (const FileInfoPtr &f : _display_groups.at(i))
                f->is_best = false;
        }
    }
    for (const auto &[card, info] : cards)
        card->set_selected(false);
    _update_stats();
}

void DuplicateTab::remove_duplicates()
{
    // Files go to the Recycle Bin unless the setting says otherwise; a missing setting reads as
    // "True".
    const bool to_trash = ConfigStore::is_true(ConfigStore::read(QStringLiteral("USE_RECYCLE_BIN"), QStringLiteral("True")));
    const auto states = _display_states();

    // A file kept on any card stays, and a file shown twice is removed once.
    QSet<QString> kept;
    for (const auto &[info, is_kept] : states) {
        if (is_kept)
            kept.insert(info->path);
    }
    QStringList paths;
    QSet<QString> listed;
    // For example, a.jpg kept in one group and unkept in another is not listed, and b.jpg unkept
    // in two groups is listed once.
    for (const auto &[info, is_kept] : states) {
        if (!is_kept && !kept.contains(info->path) && !listed.contains(info->path)) {
            listed.insert(info->path);
            paths.append(info->path);
        }
    }
    if (paths.isEmpty()) {
        _dialogs->information(this, QStringLiteral("Info"), QStringLiteral("No files are marked for removal."));
        return;
    }

    // Groups on display that would keep no copy at all.
    qsizetype emptied = 0;
    // A group counts as emptied when every member's path is on the removal list.
    auto count_group = [&](const DuplicateGroup &g) {
        if (std::all_of(g.cbegin(), g.cend(), [&](const FileInfoPtr &f) { return listed.contains(f->path); }))
            ++emptied;
    };
    for (const DuplicateGroup &g : std::as_const(_display_groups))
        count_group(g);

    const QString action = to_trash ? QStringLiteral("move to Recycle Bin") : QStringLiteral("permanently delete");
    QString question = QStringLiteral("Are you sure you want to %1 %2 file(s)?").arg(action).arg(paths.size());
    if (emptied > 0) {
        question += emptied == 1 ? QStringLiteral("\n1 group would lose every copy.")
                                 : QStringLiteral("\n%1 groups would lose every copy.").arg(emptied);
    }
    if (!_dialogs->question(this, QStringLiteral("Confirm Removal"), question))
        return;

    int removed = 0;
    for (const QString &path : paths) {
        // Only successful removals are counted, and a failure does not stop the loop.
        if (to_trash ? remove_to_trash(path) : permanent_delete(path))
            ++removed;
    }
    _dialogs->information(this, QStringLiteral("Done"), QStringLiteral("Successfully removed %1 file(s).").arg(removed));
    btn_remove->setEnabled(false);
    // Rescanning rebuilds the display from what is now on disk; start_scan clears the old results
    // first.
    start_scan();
}

// Detaches the worker from this tab, asks it to stop and arranges its deletion. A running worker
// deletes itself when it finishes. One that has already stopped will not emit finished again, so
// it is deleted directly. A null worker is ignored.
void DuplicateTab::_retire(QThread *worker)
{
    if (!worker)
        return;
    disconnect(worker, nullptr, this, nullptr);
    if (auto *s = qobject_cast<FileScannerThread *>(worker))
        s->cancel();
    else if (auto *g = qobject_cast<DuplicateGrouperThread *>(worker))
        g->cancel();
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    if (!worker->isRunning())
        worker->deleteLater();
}
