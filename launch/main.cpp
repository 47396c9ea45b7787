#include "launch/VornLaunch.h"

#include <QApplication>

int main(int argc, char **argv)
{
    VornLaunch::prepareBeforeApplication();
    // A second start hands its arguments over before it loads the desktop's windowing and drawing.
    if (const std::optional<int> code = VornLaunch::forwardToRunningProgram(argc, argv)) {
        return *code;
    }
    QApplication application(argc, argv);
    VornLaunch launch;
    const int code = launch.start(QApplication::arguments().mid(1));
    if (code >= 0) {
        return code;
    }
    return application.exec();
}
