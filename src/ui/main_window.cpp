#include "ui/main_window.h"

MainWindow::MainWindow()
{
    setWindowTitle(QStringLiteral("Corvane"));
    resize(1140, 740);
    setMinimumSize(920, 620);
}
