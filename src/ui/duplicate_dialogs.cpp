/*
 * Default dialog implementations: each opens the matching modal Qt dialog; question reduces the
 * pressed button to true only for Yes.
 */
#include "ui/duplicate_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

QString DuplicateDialogs::choose_folder(QWidget *parent, const QString &title)
{
    return QFileDialog::getExistingDirectory(parent, title);
}

void DuplicateDialogs::information(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::information(parent, title, text);
}

bool DuplicateDialogs::question(QWidget *parent, const QString &title, const QString &text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}
