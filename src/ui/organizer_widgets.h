#pragma once

#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

// A tooltip that shows `plain` as typed: text that the tooltip would take for rich text
// (a name like "<b>x</b>") is converted to escaped rich text; anything else stays as it is.
QString plain_tooltip(const QString &plain);

// One of the organizer's three step cards: a round badge with the step number (a check
// mark once done), a title and a one-line description.
class StepCard : public QFrame {
    Q_OBJECT
public:
    StepCard(const QString &num, const QString &title, const QString &desc,
             const QString &state = QStringLiteral("pending"), QWidget *parent = nullptr);

    // "active", "done"; anything else is shown as "pending".
    void set_state(const QString &state);
    void set_active(bool active);
    void set_done();

    QString state() const { return _state; }

    QLabel *num_lbl = nullptr;
    QLabel *title_lbl = nullptr;
    QLabel *desc_lbl = nullptr;

private:
    QString _num;
    QString _state;
};

// A framed panel with a 40 px header (optional icon, title in capitals, a stretch, then any
// widgets added with add_header_widget) above a transparent body.
class PanelFrame : public QFrame {
    Q_OBJECT
public:
    explicit PanelFrame(const QString &title, const QString &icon = QString(),
                        QWidget *parent = nullptr);

    void add_header_widget(QWidget *widget);

    QHBoxLayout *header_layout = nullptr;
    QWidget *body = nullptr;
    QVBoxLayout *body_layout = nullptr;
    QLabel *icon_lbl = nullptr; // null when built without an icon
    QLabel *title_lbl = nullptr;
};
