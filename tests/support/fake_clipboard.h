#pragma once

#include "platform/system_clipboard.h"

namespace tavelo::test {

// A clipboard in memory; counts the writes.
class FakeClipboard final : public SystemClipboard {
public:
    QString text() const override { return content; }
    void setText(const QString& text) override
    {
        content = text;
        ++writes;
    }

    QString content;
    int writes = 0;
};

} // namespace tavelo::test
