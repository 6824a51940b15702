#pragma once

#include <QLoggingCategory>
#include <QStringList>
#include <QtGlobal>

namespace tavelo::test {

// Collects the log lines written while it lives (they are not printed).
class LogCapture {
public:
    LogCapture()
    {
        _previous = qInstallMessageHandler(&LogCapture::handle);
        current() = this;
    }
    ~LogCapture()
    {
        qInstallMessageHandler(_previous);
        current() = nullptr;
    }
    const QStringList& lines() const { return _lines; }
    bool contains(const QString& part) const
    {
        for (const QString& l : _lines)
            if (l.contains(part))
                return true;
        return false;
    }

private:
    static LogCapture*& current()
    {
        static LogCapture* c = nullptr;
        return c;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (current())
            current()->_lines.append(message);
    }
    QtMessageHandler _previous = nullptr;
    QStringList _lines;
};

// Turns the debug lines of the tavelo categories on while it lives.
struct DebugLogsOn {
    DebugLogsOn() { QLoggingCategory::setFilterRules(QStringLiteral("tavelo.*.debug=true")); }
    ~DebugLogsOn() { QLoggingCategory::setFilterRules(QString()); }
};

} // namespace tavelo::test
