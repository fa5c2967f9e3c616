#include "console_host.h"

#include "console_output.h"
#include "console_system.h"

#include <algorithm>
#include <cstdio>

namespace harpwell::cli {
namespace {

constexpr int kBarCells = 30;

} // namespace

ConsoleHost::ConsoleHost(bool progressBar) : m_progressBar(progressBar) {}

void ConsoleHost::showError(const std::string &message)
{
    clearBar();
    flushPending();
    printError(message);
    drawBar();
}

void ConsoleHost::setStatusText(const std::string &text)
{
    clearBar();
    flushPending();
    m_pending = text;
    drawBar();
}

void ConsoleHost::setProgressMax(int max)
{
    m_max = std::max(max, 0);
    drawBar();
}

void ConsoleHost::setProgressPosition(int position)
{
    m_position = std::clamp(position, 0, m_max);
    drawBar();
}

void ConsoleHost::processEvents()
{
    std::fflush(stderr);
}

void ConsoleHost::reportSuccess(const std::string &)
{
    clearBar();
    if (m_pending) {
        std::fflush(stderr);
        printOut("%s\n", terminalSafe(*m_pending).c_str());
        flushOut();
        m_pending.reset();
    }
    // The bar has done its work: nothing follows a finished build.
    m_progressBar = false;
}

void ConsoleHost::finish()
{
    clearBar();
    flushPending();
    m_progressBar = false;
    std::fflush(stderr);
}

void ConsoleHost::flushPending()
{
    if (m_pending) {
        writeText(stderr, terminalSafe(*m_pending) + "\n");
        m_pending.reset();
    }
}

void ConsoleHost::clearBar()
{
    if (m_barShown) {
        writeText(stderr, lineEraser());
        m_barShown = false;
    }
}

// "[#########.....................]  30% Adding Title...", cut to the terminal's width.
void ConsoleHost::drawBar()
{
    if (!m_progressBar)
        return;
    const int filled = m_max > 0 ? static_cast<int>(static_cast<long long>(m_position) * kBarCells / m_max) : 0;
    const int percent = m_max > 0 ? static_cast<int>(static_cast<long long>(m_position) * 100 / m_max) : 0;
    std::string line = "[" + std::string(filled, '#') + std::string(kBarCells - filled, '.') + "] ";
    const std::string number = std::to_string(percent);
    line += std::string(3 - std::min<std::size_t>(3, number.size()), ' ') + number + "% ";
    if (m_pending)
        line += terminalSafe(*m_pending);
    const std::size_t width = static_cast<std::size_t>(std::max(terminalWidth() - 1, 10));
    if (line.size() > width) {
        line.resize(width);
        // Never leave half a UTF-8 character at the cut.
        while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80)
            line.pop_back();
        if (!line.empty() && static_cast<unsigned char>(line.back()) >= 0xC0)
            line.pop_back();
    }
    writeText(stderr, lineEraser() + line);
    m_barShown = true;
}

} // namespace harpwell::cli
