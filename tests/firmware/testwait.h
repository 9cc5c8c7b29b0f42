// Waits with the event loop running throughout (QTest::qWaitFor sleeps 10 ms between its looks, which
// adds up over the many socket steps of an FTP session).
#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace fwtest {

template <typename Predicate>
bool waitUntil(Predicate done, int timeoutMs = 10000)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer look;
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    look.start(1);
    loop.exec();
    return done();
}

} // namespace fwtest
