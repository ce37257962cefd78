#include "core/logging.h"
#include "ui/main_window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    install_log_handler();
    MainWindow window;
    window.show();
    return app.exec();
}
