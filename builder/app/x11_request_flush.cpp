#include "x11_request_flush.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>

#include <xcb/xcb.h>

namespace harpwell {

void flushX11RequestsWhileIdle(QCoreApplication &application)
{
    auto *gui = qobject_cast<QGuiApplication *>(&application);
    if (!gui)
        return;
    const auto *x11 = gui->nativeInterface<QNativeInterface::QX11Application>();
    QAbstractEventDispatcher *dispatcher = application.eventDispatcher();
    if (!x11 || !x11->connection() || !dispatcher)
        return;
    xcb_connection_t *connection = x11->connection();
    const auto flush = [connection] { xcb_flush(connection); };
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &application, flush);
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &application, flush);
}

} // namespace harpwell
