#pragma once

#include <QObject>
#include <QTimer>

namespace harpwell {

// A timer that ticks whenever its interval is non-zero, with an integer tag for its handler's
// use: setting the interval to 0 stops it, any other interval (re)starts it. It holds its QTimer
// rather than being one, so that no caller can reach QTimer's own interval, which keeps its value
// while the timer is stopped.
class TaggedTimer : public QObject
{
    Q_OBJECT

public:
    explicit TaggedTimer(QObject *parent = nullptr) : QObject(parent)
    {
        connect(&m_timer, &QTimer::timeout, this, &TaggedTimer::timeout);
    }

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // The interval in milliseconds; 0 while the timer does not tick.
    int interval() const { return m_timer.isActive() ? m_timer.interval() : 0; }
    void setInterval(int milliseconds)
    {
        if (milliseconds <= 0) {
            m_timer.stop();
            return;
        }
        m_timer.start(milliseconds);
    }

    bool isActive() const { return m_timer.isActive(); }
    void setTimerType(Qt::TimerType type) { m_timer.setTimerType(type); }

signals:
    void timeout();

private:
    QTimer m_timer;
    int m_tag = 0;
};

} // namespace harpwell
