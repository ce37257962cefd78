/*
 * Lays out duplicate-group rows as a tall fixed-height widget and builds them lazily, mostly
 * inside a scroll area. set_rows takes each row's member count and a builder; only the first row
 * is built at once to measure the stride, then build_visible creates rows that intersect the
 * viewport and, one per event-loop turn, those within one screen above or below it. Rows live in a
 * layer child, so clear can hide the whole set at once and hand it to _reap, which deletes it in
 * short time slices. Scrolling, resizing and showing all funnel into _schedule_build, which
 * coalesces requests into one deferred pass.
 */
#include "ui/duplicate_results.h"

#include "ui/duplicate_cards.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QEvent>
#include <QFrame>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

DuplicateResults::DuplicateResults(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DuplicateResults::set_rows(const QList<int> &members, Builder builder)
{
    // Clearing first also releases any earlier layer and its rows.
    clear();
    _members = members;
    _builder = std::move(builder);
    _rows = QList<QFrame *>(members.size(), nullptr);
    _max_members = members.isEmpty() ? 0 : *std::max_element(members.cbegin(), members.cend());
    if (!_rows.isEmpty()) {
        // Every row is as high as the first; widths differ only by the number of cards.
        _build(0);
        // Row 0 is built only to measure; every row is assumed to share its height.
        const QSize hint = _rows.first()->minimumSizeHint().expandedTo(_rows.first()->sizeHint());
        _row_h = hint.height();
        _member_w = DuplicateCard::CARD_W + 10;
        // The width left after removing the extra cards of the first row, for example a three-card
        // hint of 700 gives 700 minus 2 times 220, that is 260, and five members then need 260
        // plus 4 times 220, that is 1140.
        _base_w = hint.width() - (members.first() - 1) * _member_w;
        // _build ran while _row_h was still 0, so the first row is given the measured height here.
        _rows.first()->setGeometry(0, 0, std::max(width(), hint.width()), _row_h);
    }
    updateGeometry();
    _schedule_build();
}

void DuplicateResults::clear()
{
    // The old layer is hidden at once and only queued for deletion, so replacing many rows does
    // not stall one event turn.
    if (_layer) {
        _layer->hide();
        _doomed.append(_layer);
        _layer = nullptr;
        _reap();
    }
    _rows.clear();
    _members.clear();
    _builder = nullptr;
    _row_h = 0;
    _max_members = 0;
    updateGeometry();
}

int DuplicateResults::built_count() const
{
    return static_cast<int>(std::count_if(_rows.cbegin(), _rows.cend(), [](QFrame *f) { return f != nullptr; }));
}

QSize DuplicateResults::sizeHint() const
{
    if (_rows.isEmpty())
        return {0, 0};
    const int n = row_count();
    // n rows are separated by n minus 1 gaps.
    return {_base_w + (_max_members - 1) * _member_w, n * _row_h + (n - 1) * SPACING};
}

// The minimum equals the hint, so an enclosing layout cannot squeeze rows below their measured
// size.
QSize DuplicateResults::minimumSizeHint() const { return sizeHint(); }

void DuplicateResults::_build(int index)
{
    // Already-built rows and a cleared builder both make this a no-op.
    if (_rows.at(index) || !_builder)
        return;
    if (!_layer) {
        _layer = new QWidget(this);
        _layer->setGeometry(rect());
        _layer->show();
    }
    QFrame *row = _builder(index);
    // Reparenting into the layer lets clear discard all rows by dropping that one widget.
    row->setParent(_layer);
    _rows[index] = row;
    // Before measurement (_row_h of 0) the row's own hint height is used.
    row->setGeometry(0, _row_top(index), width(), _row_h > 0 ? _row_h : row->sizeHint().height());
    row->show();
}

void DuplicateResults::build_all()
{
    for (int i = 0; i < row_count(); ++i)
        _build(i);
}

QAbstractScrollArea *DuplicateResults::_scroll_area() const
{
    // The nearest scroll area among the ancestors, or null when the widget is not inside one.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
            return area;
    }
    return nullptr;
}

void DuplicateResults::build_visible()
{
    // Cleared first so that scheduling from inside this pass queues a new pass.
    _build_scheduled = false;
    if (_rows.isEmpty() || _row_h <= 0)
        return;
    QAbstractScrollArea *area = _scroll_area();
    if (area != _watched) {
        // Scrolling and resizing the area expose new rows.
        if (_watched)
            _watched->viewport()->removeEventFilter(this);
        _watched = area;
        if (area) {
            area->viewport()->installEventFilter(this);
            connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _schedule_build(); });
        }
    }
    const int stride = _row_h + SPACING;
    // Maps the vertical span of a rectangle to row indices by dividing by the stride, for example
    // with a stride of 270 a span from 500 to 1039 covers rows 1 to 3.
    auto rows_in = [&](const QRect &r, int &first, int &last) {
        const QRect clipped = r.intersected(rect());
        if (clipped.isEmpty())
            return false;
        first = std::clamp(clipped.top() / stride, 0, row_count() - 1);
        last = std::clamp(clipped.bottom() / stride, 0, row_count() - 1);
        return true;
    };
    if (!area) {
        // Without a scroll area every row could be visible, so all are built now.
        build_all();
        return;
    }
    const QWidget *vp = area->viewport();
    // The viewport's area expressed in this widget's coordinates.
    const QRect view(mapFrom(vp, QPoint(0, 0)), vp->size());
    int first = 0;
    // With last at -1, a view that misses every row leaves the look-ahead search starting at its
    // own first row.
    int last = -1;
    if (rows_in(view, first, last)) {
        for (int i = first; i <= last; ++i)
            _build(i);
    }
    // One screen ahead in both directions, so that scrolling finds its rows ready; one row
    // per turn, nearest below first.
    int ahead_first = 0;
    int ahead_last = -1;
    if (!rows_in(view.adjusted(0, -view.height(), 0, view.height()), ahead_first, ahead_last))
        return;
    // Each look-ahead pass builds a single row and reschedules, so a long list is filled over many
    // turns without blocking input.
    for (int i = std::max(last + 1, ahead_first); i <= ahead_last; ++i) {
        if (!_rows.at(i)) {
            _build(i);
            _schedule_build();
            return;
        }
    }
    for (int i = std::min(first - 1, ahead_last); i >= ahead_first; --i) {
        if (!_rows.at(i)) {
            _build(i);
            _schedule_build();
            return;
        }
    }
}

void DuplicateResults::_schedule_build()
{
    // Repeated requests before the pass runs collapse into one.
    if (_build_scheduled)
        return;
    _build_scheduled = true;
    QTimer::singleShot(0, this, [this] { build_visible(); });
}

void DuplicateResults::_reap()
{
    if (_reap_scheduled)
        return;
    _reap_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        _reap_scheduled = false;
        QElapsedTimer slice;
        slice.start();
        // Works for at most about 8 ms per turn, deleting a layer's rows first and the emptied
        // layer last.
        while (!_doomed.isEmpty() && slice.elapsed() < 8) {
            QWidget *layer = _doomed.first();
            const auto rows = layer->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
            if (rows.isEmpty()) {
                delete _doomed.takeFirst();
                continue;
            }
            for (qsizetype i = 0; i < rows.size() && slice.elapsed() < 8; ++i)
                delete rows.at(i);
        }
        // Whatever remains is deleted in later turns.
        if (!_doomed.isEmpty())
            _reap();
    });
}

void DuplicateResults::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_layer)
        _layer->setGeometry(rect());
    // Rows follow the new width; their tops stay fixed by the stride.
    for (int i = 0; i < row_count(); ++i) {
        if (QFrame *row = _rows.at(i))
            row->setGeometry(0, _row_top(i), width(), _row_h);
    }
    // A resize can expose rows that were not built.
    _schedule_build();
}

void DuplicateResults::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Rows set while hidden get their first visible pass here.
    _schedule_build();
}

bool DuplicateResults::eventFilter(QObject *watched, QEvent *event)
{
    // A viewport resize changes the visible span; the event is still passed on, not consumed.
    if (_watched && watched == _watched->viewport() && event->type() == QEvent::Resize)
        _schedule_build();
    return QWidget::eventFilter(watched, event);
}
