#pragma once

#include <QString>

class QWidget;

// The modal dialogs of the Duplicate Finder, behind one small interface so that tests can
// answer them. The default implementation opens the real dialogs.
class DuplicateDialogs {
public:
    virtual ~DuplicateDialogs() = default;

    // The chosen folder, or empty text when the user cancelled.
    virtual QString choose_folder(QWidget *parent, const QString &title);
    virtual void information(QWidget *parent, const QString &title, const QString &text);
    // True when the user answered Yes; No or closing the box answers false.
    virtual bool question(QWidget *parent, const QString &title, const QString &text);
};
