#pragma once

#include <QWidget>

// Placeholder until the view is built: it carries the two signals the main window listens to.
class DuplicateTab : public QWidget {
    Q_OBJECT
public:
    explicit DuplicateTab(QWidget *parent = nullptr);

signals:
    void status_updated(const QString &text);
    void progress_updated(int current, int total);
};
