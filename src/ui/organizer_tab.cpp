#include "ui/organizer_tab.h"

OrganizerTab::OrganizerTab(QWidget *parent) : QWidget(parent) {}
