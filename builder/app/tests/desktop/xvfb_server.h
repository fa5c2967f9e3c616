#pragma once

#include "child_process.h"

#include <memory>
#include <string>

namespace harpwell::test {

// An Xvfb server of the test's own, on the display number it picked itself (-displayfd), so that
// tests running side by side never share one.
class XvfbServer
{
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // ":N", or empty when no server could be started; then failure() says why.
    const std::string &display() const { return m_display; }
    const std::string &failure() const { return m_failure; }

private:
    std::unique_ptr<ChildProcess> m_process;
    std::string m_display;
    std::string m_failure;
};

} // namespace harpwell::test
