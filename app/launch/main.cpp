#include "VornLaunch.h"

#include <QApplication>

int main(int argc, char **argv)
{
    VornLaunch::prepareBeforeApplication();
    QApplication application(argc, argv);
    VornLaunch launch;
    const int code = launch.start(QApplication::arguments().mid(1));
    if (code >= 0) {
        return code;
    }
    return application.exec();
}
