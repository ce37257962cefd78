#pragma once

#include "core/file_info.h"

#include <QFrame>
#include <QPushButton>
#include <QString>

class QCheckBox;
class QImage;
class QLabel;
class QMouseEvent;

// Size of one file as the cards show it: two decimals and " MB" from one MiB up, below that
// thousandths of a MiB with " KB" (so 512 KiB reads "500 KB"). Halfway cases round to even.
QString format_card_size(qint64 bytes);

// The amount of space the tiles show: from one MiB up, MiB with one decimal and "MB";
// below, thousandths of a MiB and "KB". Returns {number text, unit}.
std::pair<QString, QString> format_space(qint64 bytes);

// A byte count in MiB with two decimals (halves to even), as the group headers show it.
QString format_mib_2(qint64 bytes);

// The text a thumbnail shows for a file that has no picture: "▶  VIDEO" for videos and
// "📄  " followed by the extension in capitals for everything else.
QString kind_label_text(const FileInfo &info);

// One file of a duplicate group. Clicking it with the left button toggles its Keep mark;
// the mark is written into the shared record.
class DuplicateCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int CARD_W = 210;
    static constexpr int CARD_H = 260;
    static constexpr int THUMB_W = 186;
    static constexpr int THUMB_H = 118;

    explicit DuplicateCard(FileInfoPtr file_info, QWidget *parent = nullptr);

    // Sets the keep state without emitting anything.
    void set_selected(bool selected);
    bool is_kept() const { return _kept; }

    // The picture for an image card, already scaled to fit the thumbnail; a null image
    // means the file could not be decoded and the card says so.
    void set_thumbnail(const QImage &image);

    const FileInfoPtr file_info;
    QLabel *keep_badge = nullptr;
    QLabel *thumb = nullptr;
    QLabel *fname_lbl = nullptr;
    QLabel *path_lbl = nullptr;
    QLabel *size_lbl = nullptr;
    QCheckBox *keep_checkbox = nullptr;

signals:
    void selection_changed(bool kept);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void init_ui();
    void _apply_style();

    bool _kept = false;
};

// One of the statistics tiles above the results.
class StatTile : public QFrame {
    Q_OBJECT
public:
    explicit StatTile(const QString &label, bool accent = false, QWidget *parent = nullptr);

    // Replaces the value and the sub-text; an omitted sub-text clears it.
    void set_value(const QString &value, const QString &sub = QString());

    bool _accent = false;
    QLabel *label_lbl = nullptr;
    QLabel *value_lbl = nullptr;
    QLabel *sub_lbl = nullptr;
};

// A checkable filter toggle; its look follows its checked state.
class FilterChip : public QPushButton {
    Q_OBJECT
public:
    explicit FilterChip(const QString &label, int count = 0, QWidget *parent = nullptr);

    void _update_style();
};
