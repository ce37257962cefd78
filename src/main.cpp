/*
 * Sets up the Qt application, its log handler, the Fusion style and the style sheet, then shows
 * the main window and runs the event loop.
 */
#include "core/logging.h"
#include "ui/app_style.h"
#include "ui/main_window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    install_log_handler();
    QApplication::setStyle(QStringLiteral("Fusion"));
    app.setStyleSheet(style::application_style_sheet());
    MainWindow window;
    window.show();
    return app.exec();
}
