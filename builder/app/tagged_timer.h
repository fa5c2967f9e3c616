#pragma once

#include <QTimer>

namespace harpwell {

// A timer that ticks whenever its interval is non-zero, with an integer tag for its handler's
// use: setting the interval to 0 stops it, any other interval (re)starts it.
class TaggedTimer : public QTimer
{
    Q_OBJECT

public:
    using QTimer::QTimer;

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // The interval in milliseconds; 0 while the timer does not tick.
    int interval() const { return isActive() ? QTimer::interval() : 0; }
    void setInterval(int milliseconds)
    {
        if (milliseconds <= 0) {
            stop();
            return;
        }
        QTimer::setInterval(milliseconds);
        start();
    }

private:
    int m_tag = 0;
};

} // namespace harpwell
