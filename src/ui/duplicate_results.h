#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;
class QFrame;

// The column of group cards. Rows all have the same height, so the column knows its full
// size up front and builds a group card only when its row comes near the visible part of
// the scroll area: a result of thousands of groups shows at once and costs only the cards
// the user looks at. Built rows stay until the column is cleared.
class DuplicateResults : public QWidget {
    Q_OBJECT
public:
    static constexpr int SPACING = 14;

    // Builds the card of row `index`, parented by the caller's choice (re-parented here).
    using Builder = std::function<QFrame *(int index)>;

    explicit DuplicateResults(QWidget *parent = nullptr);

    // Replaces the rows: one per entry of `members` (the number of files of that group).
    // The first row is built at once; it sets the height of every row.
    void set_rows(const QList<int> &members, Builder builder);
    // Forgets the rows; the built ones disappear at once and are destroyed in small slices
    // afterwards, so that clearing a large display never holds the window.
    void clear();

    int row_count() const { return static_cast<int>(_rows.size()); }
    QFrame *row(int index) const { return _rows.value(index); }
    int built_count() const;
    // Builds every row in the visible part of the enclosing scroll area (all of the column
    // when it is not in one), then the rows of one screen above and below, one per turn of
    // the event loop.
    void build_visible();
    // Builds every row.
    void build_all();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _build(int index);
    void _schedule_build();
    // Deletes rows of cleared displays a few at a time.
    void _reap();
    int _row_top(int index) const { return index * (_row_h + SPACING); }
    QAbstractScrollArea *_scroll_area() const;

    QWidget *_layer = nullptr;     // parent of the rows of the current display
    QList<QWidget *> _doomed;      // hidden layers of earlier displays, deleted in slices
    bool _reap_scheduled = false;
    QList<QFrame *> _rows;
    QList<int> _members;
    Builder _builder;
    int _row_h = 0;
    int _base_w = 0;    // width of a row of one member
    int _member_w = 0;  // width each further member adds
    int _max_members = 0;
    bool _build_scheduled = false;
    QAbstractScrollArea *_watched = nullptr;
};
