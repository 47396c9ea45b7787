#include "platform/SystemBeep.h"

#include <QApplication>

namespace {
std::function<void()> &handler()
{
    static std::function<void()> installed;
    return installed;
}
} // namespace

void SystemBeep::beep()
{
    if (handler()) {
        handler()();
    } else {
        QApplication::beep();
    }
}

void SystemBeep::setHandler(std::function<void()> handler_)
{
    handler() = std::move(handler_);
}
