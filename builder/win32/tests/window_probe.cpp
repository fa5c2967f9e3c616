#include "window_probe.h"

#include "control_ids.h"

#include <vector>

namespace harpwell::test {

bool waitFor(const std::function<bool()> &done)
{
    const ULONGLONG end = GetTickCount64() + kPatience;
    while (!done()) {
        if (GetTickCount64() > end)
            return false;
        Sleep(2);
    }
    return true;
}

BuilderProcess::BuilderProcess(const std::wstring &exe)
{
    std::wstring folder = exe.substr(0, exe.find_last_of(L'\\'));
    std::wstring commandLine = L"\"" + exe + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &m_process))
        m_process = {};
}

BuilderProcess::~BuilderProcess()
{
    if (!m_process.hProcess)
        return;
    // A test that failed half-way, or that has seen what it looked for, leaves no program behind,
    // and none that still holds its files.
    if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_process.hProcess, 99);
        WaitForSingleObject(m_process.hProcess, kPatience);
    }
    CloseHandle(m_process.hProcess);
    CloseHandle(m_process.hThread);
}

namespace {

struct Search
{
    DWORD process;
    const wchar_t *className;
    HWND found;
};

BOOL CALLBACK findTopLevel(HWND window, LPARAM data)
{
    auto *search = reinterpret_cast<Search *>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (process == search->process && IsWindowVisible(window) && lstrcmpW(name, search->className) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

HWND BuilderProcess::topLevel(const wchar_t *className) const
{
    Search search{m_process.dwProcessId, className, nullptr};
    EnumWindows(findTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND BuilderProcess::window()
{
    if (!m_window && started())
        waitFor([this] { return (m_window = topLevel(win32::kWindowClass)) != nullptr; });
    return m_window;
}

HWND BuilderProcess::dialog()
{
    HWND found = nullptr;
    waitFor([&] { return (found = topLevel(L"#32770")) != nullptr; });
    return found;
}

bool BuilderProcess::waitForExit(DWORD &code)
{
    if (!started() || WaitForSingleObject(m_process.hProcess, kPatience) != WAIT_OBJECT_0)
        return false;
    return GetExitCodeProcess(m_process.hProcess, &code) != 0;
}

int windowAlpha(HWND window)
{
    BYTE alpha = 0;
    DWORD flags = 0;
    if (!IsWindow(window) || !GetLayeredWindowAttributes(window, nullptr, &alpha, &flags) || !(flags & LWA_ALPHA))
        return -1;
    return alpha;
}

LayoutRect clientRectOf(HWND control)
{
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT *>(&r), 2);
    return {int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)};
}

std::wstring windowText(HWND window)
{
    std::vector<wchar_t> text(std::size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    GetWindowTextW(window, text.data(), int(text.size()));
    return text.data();
}

} // namespace harpwell::test
