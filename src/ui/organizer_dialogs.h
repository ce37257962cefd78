#pragma once

#include <QString>

class QDialog;
class QWidget;

// Every modal dialog the organizer view opens goes through this object, so that tests can
// answer them without a user. The default implementation shows the real dialogs.
class OrganizerDialogs {
public:
    virtual ~OrganizerDialogs() = default;

    // The system's folder chooser; empty text when cancelled.
    virtual QString choose_folder(QWidget *parent, const QString &title);
    // A question with Yes and No; true only for Yes.
    virtual bool ask_yes_no(QWidget *parent, const QString &title, const QString &text);
    // An information box; returns once the user has closed it.
    virtual void inform(QWidget *parent, const QString &title, const QString &text);
    // Shows `dialog` modally and returns its result (QDialog::Accepted or Rejected).
    virtual int run_dialog(QDialog *dialog);
};
