/*
 * Formats byte sizes for the duplicate views and implements the card, statistics-tile and
 * filter-chip widgets. Sizes are computed in MiB and rounded half to even through fixed_half_even,
 * so the three formatters differ only in threshold, decimals and unit text. A DuplicateCard shows
 * one file record and keeps its Keep mark in three places at once: its own flag, the hidden check
 * box and the record's is_best, all updated together by set_selected. StatTile and FilterChip are
 * self-contained widgets whose looks come from the dupstyle sheets.
 */
#include "ui/duplicate_cards.h"

#include "ui/duplicate_style.h"
#include "ui/palette.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

#include <cfenv>
#include <cmath>

namespace {

// Bytes per MiB; the "KB" figures below are thousandths of this unit, not KiB.
constexpr double kMiB = 1048576.0;

// `value` rounded to `decimals` places, halves to even, as fixed-point text.
QString fixed_half_even(double value, int decimals)
{
    // scale is 10 to the power of decimals, built by repeated multiplication, so 2 decimals gives
    // 100.
    double scale = 1.0;
    for (int i = 0; i < decimals; ++i)
        scale *= 10.0;
    // nearbyint follows the current rounding mode, which is round-to-nearest-even.
    const auto units = static_cast<long long>(std::nearbyint(value * scale));
    // With no decimals the rounded integer is the whole text, with no point.
    if (decimals == 0)
        return QString::number(units);
    // Splits the scaled integer back into whole and fractional parts, for example 0.125 at two
    // places scales to 12.5, rounds to even 12 and gives "0.12", while 0.375 gives 38 and "0.38".
    const long long whole = units / static_cast<long long>(scale);
    const long long frac = units % static_cast<long long>(scale);
    // The fraction is left-padded to the decimal count, so 105 units at scale 100 give "1.05", not
    // "1.5".
    return QString::number(whole) + QLatin1Char('.')
         + QString::number(frac).rightJustified(decimals, QLatin1Char('0'));
}

} // namespace

QString format_card_size(qint64 bytes)
{
    // 1572864 bytes are exactly 1.5 MiB and give "1.50 MB"; zero bytes fall below the threshold
    // and give "0 KB".
    const double mib = static_cast<double>(bytes) / kMiB;
    if (mib >= 1.0)
        return fixed_half_even(mib, 2) + QStringLiteral(" MB");
    return fixed_half_even(mib * 1000.0, 0) + QStringLiteral(" KB");
}

std::pair<QString, QString> format_space(qint64 bytes)
{
    const double mib = static_cast<double>(bytes) / kMiB;
    // One decimal here, so 1.25 MiB scales to 12.5, rounds to even 12 and gives {"1.2", "MB"}.
    if (mib >= 1.0)
        return {fixed_half_even(mib, 1), QStringLiteral("MB")};
    return {fixed_half_even(mib * 1000.0, 0), QStringLiteral("KB")};
}

QString format_mib_2(qint64 bytes)
{
    // No threshold: 102400 bytes are 0.09765625 MiB, which scale to 9.77 and round to "0.10".
    return fixed_half_even(static_cast<double>(bytes) / kMiB, 2);
}

QString kind_label_text(const FileInfo &info)
{
    // Only the exact type "video" gets the play label; every other type, images included, falls
    // through to the extension text, and an empty extension leaves only the icon and spaces.
    if (info.type == QLatin1String("video"))
        return QStringLiteral("▶  VIDEO");
    return QStringLiteral("📄  ") + info.extension.toUpper();
}

// ---------------------------------------------------------------------------------------
// DuplicateCard

DuplicateCard::DuplicateCard(FileInfoPtr info, QWidget *parent)
    : QFrame(parent), file_info(std::move(info))
{
    // A record whose is_best was never set starts unmarked.
    _kept = file_info->is_best.value_or(false);
    init_ui();
}

void DuplicateCard::init_ui()
{
    setObjectName(QStringLiteral("duplicateCard"));
    // The fixed size lets the group rows lay cards out at a constant stride.
    setFixedSize(CARD_W, CARD_H);
    setCursor(Qt::PointingHandCursor);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(10, 10, 10, 10);
    lay->setSpacing(6);

    auto *badge_row = new QHBoxLayout;
    badge_row->setContentsMargins(0, 0, 0, 0);
    badge_row->setSpacing(0);
    badge_row->addStretch();
    keep_badge = new QLabel(QStringLiteral("KEEP"), this);
    keep_badge->setObjectName(QStringLiteral("keepBadge"));
    keep_badge->setFixedHeight(20);
    keep_badge->setFont(dupstyle::spaced_font(keep_badge->font(), 0.6));
    // The row keeps its height without the badge, so thumbnails line up across cards.
    QSizePolicy badge_policy = keep_badge->sizePolicy();
    badge_policy.setRetainSizeWhenHidden(true);
    keep_badge->setSizePolicy(badge_policy);
    // The badge starts visible only for a card that begins kept.
    keep_badge->setVisible(_kept);
    badge_row->addWidget(keep_badge);
    lay->addLayout(badge_row);

    thumb = new QLabel(this);
    thumb->setObjectName(QStringLiteral("thumb"));
    thumb->setFixedSize(THUMB_W, THUMB_H);
    thumb->setAlignment(Qt::AlignCenter);
    thumb->setTextFormat(Qt::PlainText);
    // Image cards stay empty until set_thumbnail supplies a picture; other types show their label
    // at once.
    if (file_info->type != QLatin1String("image"))
        thumb->setText(kind_label_text(*file_info));
    lay->addWidget(thumb);

    fname_lbl = new QLabel(this);
    fname_lbl->setObjectName(QStringLiteral("fileName"));
    fname_lbl->setTextFormat(Qt::PlainText);
    fname_lbl->setMaximumWidth(THUMB_W);
    lay->addWidget(fname_lbl);

    path_lbl = new QLabel(this);
    path_lbl->setObjectName(QStringLiteral("filePath"));
    path_lbl->setTextFormat(Qt::PlainText);
    path_lbl->setMaximumWidth(THUMB_W);
    // The full path stays reachable through the tooltip, since the label text is elided below.
    path_lbl->setToolTip(dupstyle::plain_tooltip(file_info->path));
    lay->addWidget(path_lbl);

    lay->addStretch();

    auto *size_row = new QHBoxLayout;
    size_row->setContentsMargins(0, 0, 0, 0);
    size_lbl = new QLabel(format_card_size(file_info->size_bytes), this);
    size_lbl->setObjectName(QStringLiteral("fileSize"));
    size_lbl->setTextFormat(Qt::PlainText);
    size_row->addWidget(size_lbl);
    size_row->addStretch();
    lay->addLayout(size_row);

    keep_checkbox = new QCheckBox(this);
    keep_checkbox->setChecked(_kept);
    // The check box is never shown but is kept in step with the mark by set_selected.
    keep_checkbox->setVisible(false);
    lay->addWidget(keep_checkbox);

    // The card's sheet carries its labels' looks; measure the texts with the fonts it gives.
    _apply_style();
    fname_lbl->ensurePolished();
    path_lbl->ensurePolished();
    fname_lbl->setText(fname_lbl->fontMetrics().elidedText(file_info->filename, Qt::ElideRight, THUMB_W));
    // The path is elided from the left, so its tail near the file name stays readable.
    path_lbl->setText(path_lbl->fontMetrics().elidedText(file_info->path, Qt::ElideLeft, THUMB_W));
}

void DuplicateCard::_apply_style()
{
    setStyleSheet(_kept ? dupstyle::card_kept() : dupstyle::card_plain());
}

void DuplicateCard::set_selected(bool selected)
{
    // Computed before _kept is overwritten, so the sheet is rebuilt only on a real change.
    const bool changed = selected != _kept;
    _kept = selected;
    keep_badge->setVisible(selected);
    {
        // Blocks the check box's own toggled signal while its state is forced to match.
        const QSignalBlocker block(keep_checkbox);
        keep_checkbox->setChecked(selected);
    }
    // Writes through the shared pointer, so any other holder of this record sees the new mark.
    file_info->is_best = selected;
    if (changed)
        _apply_style();
}

void DuplicateCard::set_thumbnail(const QImage &image)
{
    // A null image replaces the label content with text; a valid one replaces any text with the
    // pixmap.
    if (image.isNull()) {
        thumb->setText(QStringLiteral("No preview"));
        return;
    }
    thumb->setPixmap(QPixmap::fromImage(image));
}

void DuplicateCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        set_selected(!_kept);
        // Emitted here rather than in set_selected, so only user clicks notify listeners.
        emit selection_changed(_kept);
    }
    // Every button still reaches the base handler; only the left one toggles.
    QFrame::mousePressEvent(event);
}

// ---------------------------------------------------------------------------------------
// StatTile

StatTile::StatTile(const QString &label, bool accent, QWidget *parent)
    : QFrame(parent), _accent(accent)
{
    setObjectName(QStringLiteral("statTile"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(90);
    // The tile's sheet depends on the accent flag given at construction and is not changed
    // afterwards.
    setStyleSheet(dupstyle::stat_tile(accent));

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 14, 18, 14);
    lay->setSpacing(4);

    label_lbl = new QLabel(label.toUpper(), this);
    label_lbl->setObjectName(QStringLiteral("tileLabel"));
    label_lbl->setFont(dupstyle::spaced_font(label_lbl->font(), 2.0));
    // The dash stays until set_value is first called.
    value_lbl = new QLabel(QStringLiteral("—"), this);
    value_lbl->setObjectName(QStringLiteral("tileValue"));
    value_lbl->setFont(dupstyle::spaced_font(value_lbl->font(), -0.5));
    sub_lbl = new QLabel(this);
    sub_lbl->setObjectName(QStringLiteral("tileSub"));
    for (QLabel *l : {label_lbl, value_lbl, sub_lbl}) {
        // Plain text keeps values and labels from being read as rich text.
        l->setTextFormat(Qt::PlainText);
        lay->addWidget(l);
    }
}

void StatTile::set_value(const QString &value, const QString &sub)
{
    value_lbl->setText(value);
    sub_lbl->setText(sub);
}

// ---------------------------------------------------------------------------------------
// FilterChip

FilterChip::FilterChip(const QString &label, int count, QWidget *parent)
    : QPushButton(count != 0 ? label + QStringLiteral("  ") + QString::number(count) : label, parent)
{
    // Checkable, so each click flips the checked state and emits toggled.
    setCheckable(true);
    setFixedHeight(28);
    setCursor(Qt::PointingHandCursor);
    // Every toggle rebuilds the sheet from the new checked state.
    connect(this, &QPushButton::toggled, this, [this] { _update_style(); });
    // The initial call styles the chip as unchecked before any toggle.
    _update_style();
}

void FilterChip::_update_style()
{
    setStyleSheet(dupstyle::filter_chip(isChecked()));
}
