#include "main_window.h"

#include "control_ids.h"
#include "tree_images.h"
#include "wide_text.h"
#include "window_layout.h"

#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <exception>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace harpwell::win32 {

namespace {

constexpr UINT_PTR kFadeTimer = 1;
// Posted once the window shows: the problems the settings file had.
constexpr UINT kShowStartProblems = WM_APP + 1;
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_LAYERED | WS_EX_ACCEPTFILES | WS_EX_CONTROLPARENT;

// The per-monitor DPI functions of newer systems, looked up so that the program still starts
// where they are missing (then the system's DPI holds for every monitor).
UINT windowDpi(HWND window)
{
    using GetDpiForWindowFunction = UINT(WINAPI *)(HWND);
    static const auto getDpi = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpi && window)
        if (const UINT dpi = getDpi(window))
            return dpi;
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? UINT(dpi) : 96;
}

// The outer size of a window of this class whose client area is `width` × `height` at `dpi`.
SIZE outerSize(int width, int height, UINT dpi)
{
    using AdjustFunction = BOOL(WINAPI *)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = reinterpret_cast<AdjustFunction>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    RECT r{0, 0, width, height};
    if (adjustForDpi)
        adjustForDpi(&r, kStyle, FALSE, kExStyle, dpi);
    else
        AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
    return {r.right - r.left, r.bottom - r.top};
}

// The smallest outer size the window takes at `dpi`: the smallest client area at which every control
// stays usable, with the frame.
SIZE minimumOuterSize(UINT dpi)
{
    return outerSize(scaled(kMinimumClientWidth, int(dpi)), scaled(kMinimumClientHeight, int(dpi)), dpi);
}

// EnumDisplayMonitors' callback: adds the monitor's work area to the bounds `areas` points at.
BOOL CALLBACK addWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM areas)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        const RECT &r = info.rcWork;
        reinterpret_cast<std::vector<WindowBounds> *>(areas)->push_back(
            {int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)});
    }
    return TRUE;
}

// "Name|pattern|Name|pattern" as the dialogs take it: NUL-separated, ending in two NULs.
std::wstring dialogFilter(const char *filter)
{
    std::wstring result = widen(filter);
    std::replace(result.begin(), result.end(), L'|', L'\0');
    result.push_back(L'\0');
    return result;
}

// The parts the open and the save dialog share: the owner, the filters (`filter` as dialogFilter
// makes it) with the one chosen, and the buffer the chosen names come back in.
OPENFILENAMEW fileDialog(HWND owner, const std::wstring &filter, int filterIndex, std::vector<wchar_t> &buffer)
{
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = DWORD(std::max(filterIndex, 1));
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = DWORD(buffer.size());
    return dialog;
}

void messageLoopStep(MainWindow &window, MSG &message)
{
    if (!window.translate(message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace

MainWindow::MainWindow(std::string programPath) : m_programPath(std::move(programPath)) {}

MainWindow::~MainWindow()
{
    m_controller.reset();
    if (m_window)
        DestroyWindow(m_window);
    if (m_font)
        DeleteObject(m_font);
    if (m_images)
        ImageList_Destroy(m_images);
}

bool MainWindow::create(int showCommand)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hIconSm = windowClass.hIcon;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&windowClass))
        return false;

    const SIZE design = outerSize(kDesignClientWidth, kDesignClientHeight, windowDpi(nullptr));
    m_window = CreateWindowExW(kExStyle, kWindowClass, widen(kWindowCaption).c_str(), kStyle, CW_USEDEFAULT,
                               CW_USEDEFAULT, design.cx, design.cy, nullptr, nullptr, instance, this);
    if (!m_window)
        return false;
    m_dpi = int(windowDpi(m_window));
    if (m_dpi != 96) {
        const SIZE size = outerSize(scaled(kDesignClientWidth, m_dpi), scaled(kDesignClientHeight, m_dpi), UINT(m_dpi));
        SetWindowPos(m_window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    createControls();

    m_controller = std::make_unique<BuilderController>(*this, m_programPath,
                                                       BuilderController::defaultSettingsPath(m_programPath));
    guarded([this] { m_startProblems = m_controller->FormCreate(this); });
    layout();
    ShowWindow(m_window, showCommand);
    UpdateWindow(m_window);
    if (!m_startProblems.empty())
        PostMessageW(m_window, kShowStartProblems, 0, 0);
    return true;
}

bool MainWindow::translate(MSG &message)
{
    return m_window && IsDialogMessageW(m_window, &message);
}

void MainWindow::createControls()
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    m_tree = CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                 TVS_SHOWSELALWAYS | TVS_DISABLEDRAGDROP,
                             0, 0, 0, 0, m_window, reinterpret_cast<HMENU>(INT_PTR{kTreeView1}), instance, nullptr);
    SetWindowSubclass(m_tree, treeProcedure, 1, reinterpret_cast<DWORD_PTR>(this));

    m_tooltips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_window, nullptr, instance, nullptr);
    for (std::size_t i = 0; i < kButtons.size(); ++i) {
        const ButtonLayout &button = kButtons[i];
        m_buttons[i] = CreateWindowExW(0, WC_BUTTONW, widen(button.caption).c_str(),
                                       WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, m_window,
                                       reinterpret_cast<HMENU>(INT_PTR(kFirstButton + int(i))), instance, nullptr);
        std::wstring hint = widen(button.hint);
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = m_window;
        tool.uId = reinterpret_cast<UINT_PTR>(m_buttons[i]);
        tool.lpszText = hint.data();
        SendMessageW(m_tooltips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }

    // Placed by the window, not by itself: its height is the window's, not its font's.
    m_status = CreateWindowExW(0, STATUSCLASSNAMEW, L"",
                               WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP | CCS_NOPARENTALIGN | CCS_NORESIZE, 0, 0, 0, 0,
                               m_window, reinterpret_cast<HMENU>(INT_PTR{kStatusBar1}), instance, nullptr);
    m_progress = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, 0, 0, 0, 0, m_status,
                                 reinterpret_cast<HMENU>(INT_PTR{kProgressBar1}), instance, nullptr);
    SendMessageW(m_progress, PBM_SETRANGE32, 0, 1);
    applyFonts();
}

void MainWindow::applyFonts()
{
    HFONT old = m_font;
    m_font =
        CreateFontW(-MulDiv(8, m_dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Verdana");
    SendMessageW(m_tree, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
    for (HWND button : m_buttons)
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
    if (old)
        DeleteObject(old);

    HIMAGELIST oldImages = m_images;
    m_images = createTreeImages(scaled(kImageSize, m_dpi));
    TreeView_SetImageList(m_tree, m_images, TVSIL_NORMAL);
    TreeView_SetIndent(m_tree, scaled(kTreeIndent, m_dpi));
    if (oldImages)
        ImageList_Destroy(oldImages);
}

void MainWindow::layout()
{
    RECT client;
    GetClientRect(m_window, &client);
    const int width = client.right, height = client.bottom;
    HDWP positions = BeginDeferWindowPos(int(kButtons.size()) + 2);
    const auto place = [&](HWND control, const LayoutRect &r) {
        positions = DeferWindowPos(positions, control, nullptr, r.left, r.top, r.width, r.height,
                                   SWP_NOZORDER | SWP_NOACTIVATE);
    };
    place(m_tree, anchoredRect(kTreeDesign, kTreeAnchors, width, height, m_dpi));
    for (std::size_t i = 0; i < kButtons.size(); ++i)
        place(m_buttons[i], anchoredRect(kButtons[i].design, kButtons[i].anchors, width, height, m_dpi));
    const LayoutRect status = statusBarRect(width, height, m_dpi);
    place(m_status, status);
    EndDeferWindowPos(positions);

    // StatusBar1Resize: the progress bar 16 pixels before the bar's right end, panel 0 up to 4
    // pixels before it, panel 1 the rest, without bevel.
    const LayoutRect progress = progressBarRect(status.width, m_dpi);
    MoveWindow(m_progress, progress.left, progress.top, progress.width, progress.height, TRUE);
    int parts[2] = {statusPanel0Width(status.width, m_dpi), -1};
    SendMessageW(m_status, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
    SendMessageW(m_status, SB_SETTEXTW, 1 | SBT_NOBORDERS, reinterpret_cast<LPARAM>(L""));
}

template <typename Handler> void MainWindow::guarded(Handler &&handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        showBox(BoxIcon::Error, error.what());
    } catch (...) {
        showBox(BoxIcon::Error, "Unknown error");
    }
}

LRESULT CALLBACK MainWindow::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto *self = reinterpret_cast<MainWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        self = static_cast<MainWindow *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        self->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    // Until the controller is there, the system's defaults; the controls are laid out after start-up.
    if (!self || !self->m_controller)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        layout();
        return 0;
    case WM_ACTIVATE:
        // The control that had the focus gets it back when the window is active again (after a
        // dialog or another program), as in a dialog box; the tree has it at first.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(m_window, focus))
                m_lastFocus = focus;
        } else {
            SetFocus(m_lastFocus && IsWindow(m_lastFocus) ? m_lastFocus : m_tree);
        }
        return 0;
    case WM_GETMINMAXINFO: {
        const SIZE minimum = minimumOuterSize(UINT(m_dpi));
        auto *info = reinterpret_cast<MINMAXINFO *>(lParam);
        info->ptMinTrackSize = {minimum.cx, minimum.cy};
        return 0;
    }
    case WM_DPICHANGED: {
        m_dpi = HIWORD(wParam);
        applyFonts();
        const RECT *suggested = reinterpret_cast<const RECT *>(lParam);
        SetWindowPos(m_window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        layout();
        return 0;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            const int index = int(LOWORD(wParam)) - kFirstButton;
            if (index >= 0 && index < int(kButtons.size())) {
                guarded([&] { m_controller->buttonClicked(kButtons[std::size_t(index)].control); });
                return 0;
            }
        }
        break;
    case WM_NOTIFY:
        return notify(*reinterpret_cast<const NMHDR *>(lParam));
    case WM_TIMER:
        if (wParam == kFadeTimer) {
            guarded([this] { m_controller->Timer1Timer(); });
            return 0;
        }
        break;
    case WM_DROPFILES:
        dropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_CLOSE: {
        bool closes = false;
        guarded([&] { closes = m_controller->FormClose(); });
        if (closes)
            DestroyWindow(m_window);
        return 0;
    }
    case WM_ENDSESSION:
        // The session ends and will not wait for a fade.
        if (wParam) {
            guarded([this] { m_controller->closeWithoutFade(); });
            if (m_controller->isClosedForGood())
                DestroyWindow(m_window);
        }
        return 0;
    case kShowStartProblems: {
        const std::vector<std::string> problems = std::move(m_startProblems);
        m_startProblems.clear();
        for (const std::string &problem : problems)
            showBox(BoxIcon::Error, problem);
        return 0;
    }
    case WM_DESTROY:
        KillTimer(m_window, kFadeTimer);
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

LRESULT MainWindow::notify(const NMHDR &header)
{
    if (header.hwndFrom != m_tree || m_filling)
        return 0;
    switch (header.code) {
    case TVN_SELCHANGEDW: {
        const auto &change = reinterpret_cast<const NMTREEVIEWW &>(header);
        m_current = nodeOf(change.itemNew.hItem);
        guarded([this] { m_controller->TreeView1Change(m_current); });
        break;
    }
    case TVN_ITEMEXPANDEDW: {
        const auto &change = reinterpret_cast<const NMTREEVIEWW &>(header);
        Node *node = nodeOf(change.itemNew.hItem);
        if (change.action & TVE_EXPAND)
            m_expanded.insert(node);
        else
            m_expanded.erase(node);
        guarded([&] { m_controller->TreeView1Change(node); });
        break;
    }
    case NM_DBLCLK:
        guarded([this] { m_controller->TreeView1DblClick(); });
        break;
    default:
        break;
    }
    return 0;
}

LRESULT CALLBACK MainWindow::treeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR self)
{
    if (message == WM_KEYDOWN) {
        auto *main = reinterpret_cast<MainWindow *>(self);
        using Key = BuilderController::TreeKey;
        const Key key = wParam == VK_DELETE ? Key::Delete
                        : wParam == VK_UP   ? Key::Up
                        : wParam == VK_DOWN ? Key::Down
                                            : Key::Other;
        const bool control = GetKeyState(VK_CONTROL) < 0;
        bool used = false;
        if (key != Key::Other)
            main->guarded([&] { used = main->m_controller->TreeView1KeyDown(key, control); });
        if (used)
            return 0;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

void MainWindow::dropFiles(HDROP drop)
{
    std::vector<std::string> paths;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT j = 0; j < count; ++j) {
        const UINT length = DragQueryFileW(drop, j, nullptr, 0);
        std::wstring path(std::size_t(length) + 1, L'\0');
        DragQueryFileW(drop, j, path.data(), length + 1);
        path.resize(length);
        paths.push_back(narrow(path));
    }
    DragFinish(drop);
    guarded([&] { m_controller->WMDropFiles(paths); });
}

void MainWindow::setStatusText(const std::string &text)
{
    SendMessageW(m_status, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(widen(text).c_str()));
}

void MainWindow::setProgressMax(int max)
{
    // A range of 0 to 0 shows the same empty bar as 0 to 1.
    SendMessageW(m_progress, PBM_SETRANGE32, 0, std::max(max, 1));
}

void MainWindow::setProgressPosition(int position)
{
    SendMessageW(m_progress, PBM_SETPOS, WPARAM(std::max(position, 0)), 0);
}

void MainWindow::setControlEnabled(Control control, bool enabled)
{
    for (std::size_t i = 0; i < kButtons.size(); ++i)
        if (kButtons[i].control == control)
            EnableWindow(m_buttons[i], enabled);
}

void MainWindow::setAlpha(int alpha)
{
    SetLayeredWindowAttributes(m_window, 0, BYTE(std::clamp(alpha, 0, 255)), LWA_ALPHA);
}

void MainWindow::setTimerInterval(int interval)
{
    if (interval > 0)
        SetTimer(m_window, kFadeTimer, UINT(interval), nullptr);
    else
        KillTimer(m_window, kFadeTimer);
}

void MainWindow::requestClose()
{
    PostMessageW(m_window, WM_CLOSE, 0, 0);
}

Selection MainWindow::selection() const
{
    // The system's tree selects one node at a time.
    Selection result;
    if (m_current)
        result.nodes.push_back(m_current);
    result.primary = m_current;
    return result;
}

void MainWindow::selectAlone(Node *node)
{
    m_current = node;
    if (m_treeStale)
        return;
    const auto found = m_items.find(node);
    if (found == m_items.end())
        return;
    m_filling = true;
    TreeView_SelectItem(m_tree, found->second);
    TreeView_EnsureVisible(m_tree, found->second);
    m_filling = false;
}

void MainWindow::setTreeRedraw(bool enabled)
{
    m_redraw = enabled;
    SendMessageW(m_tree, WM_SETREDRAW, enabled, 0);
    if (enabled) {
        if (m_treeStale)
            fillTree();
        InvalidateRect(m_tree, nullptr, TRUE);
    }
}

void MainWindow::showBox(BoxIcon icon, const std::string &message)
{
    // No caption of its own: the box shows the application's title.
    MessageBoxW(m_window, widen(message).c_str(), widen(kWindowCaption).c_str(),
                MB_OK | (icon == BoxIcon::Error ? MB_ICONERROR : MB_ICONWARNING));
}

bool MainWindow::askYesNo(const std::string &question)
{
    return MessageBoxW(m_window, widen(question).c_str(), widen(kWindowCaption).c_str(), MB_YESNO | MB_ICONERROR) ==
           IDYES;
}

bool MainWindow::runOpenDialog(OpenDialogState &state)
{
    const std::wstring filter = dialogFilter(kOpenFilter);
    const std::wstring folder = widen(state.initialDir);
    std::vector<wchar_t> buffer(1 << 16, L'\0');
    OPENFILENAMEW dialog = fileDialog(m_window, filter, state.filterIndex, buffer);
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_ENABLESIZING;
    if (!GetOpenFileNameW(&dialog))
        return false;
    // One file: its full path. Several: the folder, then each name, NUL-separated.
    std::vector<std::string> files;
    const std::wstring first(buffer.data());
    const wchar_t *next = buffer.data() + first.size() + 1;
    if (*next == L'\0') {
        files.push_back(narrow(first));
    } else {
        std::wstring folderPart = first;
        if (!folderPart.empty() && folderPart.back() != L'\\')
            folderPart.push_back(L'\\');
        while (*next != L'\0') {
            const std::wstring name(next);
            files.push_back(narrow(folderPart + name));
            next += name.size() + 1;
        }
    }
    state.files = std::move(files);
    state.filterIndex = int(dialog.nFilterIndex);
    return true;
}

bool MainWindow::runSaveDialog(SaveDialogState &state)
{
    const std::wstring filter = dialogFilter(kSaveFilter);
    const std::wstring extension = widen(kSaveDefaultExtension);
    std::vector<wchar_t> buffer(1 << 15, L'\0');
    const std::wstring initial = widen(state.fileName);
    std::copy_n(initial.begin(), std::min(initial.size(), buffer.size() - 1), buffer.begin());
    OPENFILENAMEW dialog = fileDialog(m_window, filter, state.filterIndex, buffer);
    dialog.lpstrDefExt = extension.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_ENABLESIZING;
    if (!GetSaveFileNameW(&dialog))
        return false;
    state.fileName = narrow(buffer.data());
    state.filterIndex = int(dialog.nFilterIndex);
    return true;
}

void MainWindow::processEvents()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // For the main loop to see.
            PostQuitMessage(int(message.wParam));
            return;
        }
        messageLoopStep(*this, message);
    }
}

void MainWindow::playFile(const std::string &path)
{
    ShellExecuteW(nullptr, L"play", widen(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void MainWindow::openFile(const std::string &path)
{
    ShellExecuteW(m_window, L"open", widen(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void MainWindow::openUrl(const std::string &url)
{
    ShellExecuteW(m_window, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

WindowBounds MainWindow::normalBounds() const
{
    RECT r;
    if (!IsZoomed(m_window) && !IsIconic(m_window)) {
        GetWindowRect(m_window, &r);
    } else {
        // The normal bounds are kept in work-area coordinates.
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        GetWindowPlacement(m_window, &placement);
        r = placement.rcNormalPosition;
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (GetMonitorInfoW(MonitorFromWindow(m_window, MONITOR_DEFAULTTONEAREST), &monitor))
            OffsetRect(&r, monitor.rcWork.left - monitor.rcMonitor.left, monitor.rcWork.top - monitor.rcMonitor.top);
    }
    return {int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)};
}

void MainWindow::setBounds(int left, int top, int width, int height)
{
    SetWindowPos(m_window, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::setWindowLeft(int left)
{
    const WindowBounds b = normalBounds();
    setBounds(left, b.top, b.width, b.height);
}

void MainWindow::setWindowTop(int top)
{
    const WindowBounds b = normalBounds();
    setBounds(b.left, top, b.width, b.height);
}

void MainWindow::setWindowWidth(int width)
{
    const WindowBounds b = normalBounds();
    setBounds(b.left, b.top, width, b.height);
}

void MainWindow::setWindowHeight(int height)
{
    const WindowBounds b = normalBounds();
    setBounds(b.left, b.top, b.width, height);
}

void MainWindow::showNormal()
{
    if (IsZoomed(m_window) || IsIconic(m_window))
        ShowWindow(m_window, SW_RESTORE);
}

std::vector<WindowBounds> MainWindow::workAreas() const
{
    // In virtual-screen coordinates, as the window's own bounds; none when the system names no monitor.
    std::vector<WindowBounds> areas;
    EnumDisplayMonitors(nullptr, nullptr, addWorkArea, reinterpret_cast<LPARAM>(&areas));
    return areas;
}

WindowBounds MainWindow::minimumBounds() const
{
    const SIZE minimum = minimumOuterSize(UINT(m_dpi));
    return {0, 0, int(minimum.cx), int(minimum.cy)};
}

void MainWindow::batchEnd()
{
    if (--m_batchDepth == 0)
        treeChanged();
}

void MainWindow::aboutToRemove(const Node *parent, std::size_t first, std::size_t last)
{
    // The nodes that go must not be looked at again: the current one and the expanded ones.
    const NodeChildren &siblings = m_controller->trackList()->childrenOf(parent);
    std::vector<const Node *> pending;
    for (std::size_t row = first; row <= last; ++row)
        pending.push_back(siblings.at(row));
    while (!pending.empty()) {
        const Node *node = pending.back();
        pending.pop_back();
        if (node == m_current)
            m_current = nullptr;
        m_expanded.erase(node);
        m_items.erase(node);
        for (std::size_t i = 0; i < node->childCount(); ++i)
            pending.push_back(node->child(i));
    }
    m_treeStale = true;
}

void MainWindow::aboutToReset()
{
    m_current = nullptr;
    m_expanded.clear();
    m_items.clear();
    m_treeStale = true;
}

void MainWindow::treeChanged()
{
    m_treeStale = true;
    if (m_batchDepth == 0 && m_redraw)
        fillTree();
}

void MainWindow::fillTree()
{
    m_filling = true;
    SendMessageW(m_tree, WM_SETREDRAW, FALSE, 0);
    TreeView_DeleteAllItems(m_tree);
    m_items.clear();
    if (const TrackList *list = m_controller ? m_controller->trackList() : nullptr)
        fillChildren(TVI_ROOT, list->childrenOf(nullptr));
    m_treeStale = false;
    if (const auto found = m_items.find(m_current); found != m_items.end()) {
        TreeView_SelectItem(m_tree, found->second);
        TreeView_EnsureVisible(m_tree, found->second);
    }
    SendMessageW(m_tree, WM_SETREDRAW, m_redraw, 0);
    InvalidateRect(m_tree, nullptr, TRUE);
    m_filling = false;
}

void MainWindow::fillChildren(HTREEITEM parent, const NodeChildren &children)
{
    for (std::size_t row = 0; row < children.size(); ++row) {
        Node *node = children.at(row);
        std::wstring text = widen(node->text());
        TVINSERTSTRUCTW insert{};
        insert.hParent = parent;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
        insert.item.pszText = text.data();
        insert.item.iImage = node->image();
        insert.item.iSelectedImage = node->image();
        insert.item.lParam = reinterpret_cast<LPARAM>(node);
        HTREEITEM item = TreeView_InsertItem(m_tree, &insert);
        m_items[node] = item;
        fillChildren(item, node->children());
        if (m_expanded.count(node))
            TreeView_Expand(m_tree, item, TVE_EXPAND);
    }
}

Node *MainWindow::nodeOf(HTREEITEM item) const
{
    if (!item)
        return nullptr;
    TVITEMW data{};
    data.mask = TVIF_PARAM;
    data.hItem = item;
    if (!TreeView_GetItem(m_tree, &data))
        return nullptr;
    return reinterpret_cast<Node *>(data.lParam);
}

} // namespace harpwell::win32
