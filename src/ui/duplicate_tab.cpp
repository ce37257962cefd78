#include "ui/duplicate_tab.h"

DuplicateTab::DuplicateTab(QWidget *parent) : QWidget(parent) {}
