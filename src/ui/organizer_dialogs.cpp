/*
 * Default OrganizerDialogs behaviour: each virtual hook forwards straight to the matching modal Qt
 * dialog, so a subclass can replace any one of them without changing the others.
 */
#include "ui/organizer_dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

QString OrganizerDialogs::choose_folder(QWidget *parent, const QString &title)
{
    return QFileDialog::getExistingDirectory(parent, title);
}

bool OrganizerDialogs::ask_yes_no(QWidget *parent, const QString &title, const QString &text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

void OrganizerDialogs::inform(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::information(parent, title, text);
}

int OrganizerDialogs::run_dialog(QDialog *dialog)
{
    return dialog->exec();
}
