#include "control_ids.h"
#include "harpwell/rom_builder.h"
#include "harpwell/settings_file.h"
#include "recording_host.h"
#include "rom_image.h"
#include "settings_record.h"
#include "testsupport/file_contents.h"
#include "testsupport/temp_dir.h"
#include "wide_text.h"
#include "window_layout.h"
#include "window_probe.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace harpwell {

void PrintTo(const LayoutRect &r, std::ostream *out)
{
    *out << r.left << ',' << r.top << ' ' << r.width << 'x' << r.height;
}

void PrintTo(const WindowBounds &b, std::ostream *out)
{
    *out << b.left << ',' << b.top << ' ' << b.width << 'x' << b.height;
}

namespace {

using test::BuilderProcess;
using test::clientRectOf;
using test::waitFor;
using test::windowAlpha;

int dpiOf(HWND window)
{
    using GetDpiForWindowFunction = UINT(WINAPI *)(HWND);
    const auto getDpi = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    const UINT dpi = getDpi ? getDpi(window) : 0;
    return dpi ? int(dpi) : 96;
}

WindowBounds boundsOf(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return {int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)};
}

HWND button(HWND window, Control control)
{
    for (std::size_t i = 0; i < kButtons.size(); ++i)
        if (kButtons[i].control == control)
            return GetDlgItem(window, win32::kFirstButton + int(i));
    return nullptr;
}

// Asks the window to close as its close box does; returns once it has handled the request.
void requestClose(HWND window)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_NORMAL, test::kPatience, &result);
}

// Every alpha seen while `fading` holds, polled.
std::vector<int> watchAlpha(HWND window, const std::function<bool(int alpha)> &fading)
{
    std::vector<int> seen;
    waitFor([&] {
        // The fade is judged by the alpha just recorded: a second read could see a later step.
        const int alpha = windowAlpha(window);
        if (alpha >= 0 && (seen.empty() || seen.back() != alpha))
            seen.push_back(alpha);
        return !fading(alpha);
    });
    return seen;
}

// Keys pressed as the keyboard does, to the window that has the focus.
void pressKeys(const std::vector<std::pair<WORD, bool>> &keys)
{
    std::vector<INPUT> inputs;
    for (const auto &[key, down] : keys) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
}

void press(WORD key)
{
    pressKeys({{key, true}, {key, false}});
}

void pressWith(WORD modifier, WORD key)
{
    pressKeys({{modifier, true}, {key, true}, {key, false}, {modifier, false}});
}

void type(const std::wstring &text)
{
    std::vector<INPUT> inputs;
    for (const wchar_t c : text)
        for (const DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wScan = c;
            input.ki.dwFlags = KEYEVENTF_UNICODE | up;
            inputs.push_back(input);
        }
    SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
}

class WindowUnderWineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *builder = std::getenv("HARPWELL_BUILDER_EXE");
        ASSERT_NE(builder, nullptr) << "HARPWELL_BUILDER_EXE names the program under test";
        exe = dir.file("app\\HarpwellBuilder.exe");
        dir.mkdir("app");
        ASSERT_TRUE(CopyFileW(widen(builder).c_str(), widen(exe).c_str(), FALSE)) << builder;
        settings = dir.file("app\\HarpwellBuilder.ini");
    }

    // Starts the program and waits for its fade-in to end.
    HWND startShown(BuilderProcess &process)
    {
        HWND window = process.window();
        if (window)
            waitFor([&] { return windowAlpha(window) == 255; });
        return window;
    }

    void closeAndWait(BuilderProcess &process, HWND window)
    {
        requestClose(window);
        DWORD code = 1;
        ASSERT_TRUE(process.waitForExit(code)) << "the window did not close";
        EXPECT_EQ(code, 0u);
    }

    test::TempDir dir;
    std::string exe;
    std::string settings;
};

TEST_F(WindowUnderWineTest, OpensAtTheDesignSizeWithItsControlsInPlaceAndFadesInAndOut)
{
    BuilderProcess process(widen(exe));
    ASSERT_TRUE(process.started());
    HWND window = process.window();
    ASSERT_NE(window, nullptr) << "no window";
    EXPECT_EQ(test::windowText(window), widen(kWindowCaption));

    const std::vector<int> fadeIn = watchAlpha(window, [](int alpha) { return alpha != 255; });
    const std::set<int> fadeInSteps{0, 32, 64, 96, 128, 160, 192, 224, 255};
    for (std::size_t i = 0; i < fadeIn.size(); ++i) {
        EXPECT_TRUE(fadeInSteps.count(fadeIn[i])) << fadeIn[i];
        if (i > 0) {
            EXPECT_GT(fadeIn[i], fadeIn[i - 1]);
        }
    }
    ASSERT_EQ(fadeIn.back(), 255);

    const int dpi = dpiOf(window);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, scaled(kDesignClientWidth, dpi));
    EXPECT_EQ(client.bottom, scaled(kDesignClientHeight, dpi));

    EXPECT_EQ(clientRectOf(GetDlgItem(window, win32::kTreeView1)), (scaled(kTreeDesign, dpi)));
    for (std::size_t i = 0; i < kButtons.size(); ++i) {
        HWND control = GetDlgItem(window, win32::kFirstButton + int(i));
        ASSERT_NE(control, nullptr) << kButtons[i].name;
        EXPECT_EQ(clientRectOf(control), (scaled(kButtons[i].design, dpi))) << kButtons[i].name;
        EXPECT_EQ(test::windowText(control), widen(kButtons[i].caption)) << kButtons[i].name;
        const bool enabledAtStart = kButtons[i].control != Control::Play && kButtons[i].control != Control::MoveUp &&
                                    kButtons[i].control != Control::MoveDown && kButtons[i].control != Control::Delete;
        EXPECT_EQ(IsWindowEnabled(control) != 0, enabledAtStart) << kButtons[i].name;
    }
    HWND status = GetDlgItem(window, win32::kStatusBar1);
    const LayoutRect statusRect = statusBarRect(client.right, client.bottom, dpi);
    EXPECT_EQ(clientRectOf(status), (statusRect));
    EXPECT_EQ(clientRectOf(GetDlgItem(status, win32::kProgressBar1)), (progressBarRect(statusRect.width, dpi)));

    // The close is refused while fully shown: the fade-out runs, and its end closes the window.
    requestClose(window);
    ASSERT_TRUE(IsWindow(window)) << "closed without the fade-out";
    const std::vector<int> fadeOut = watchAlpha(window, [&](int) { return IsWindow(window) != 0; });
    for (std::size_t i = 0; i < fadeOut.size(); ++i) {
        // 255 still, then 245, 235, ..., 5 and 0.
        EXPECT_TRUE(fadeOut[i] == 255 || fadeOut[i] == 0 || (fadeOut[i] <= 245 && fadeOut[i] % 10 == 5)) << fadeOut[i];
        if (i > 0) {
            EXPECT_LT(fadeOut[i], fadeOut[i - 1]);
        }
    }
    DWORD code = 1;
    ASSERT_TRUE(process.waitForExit(code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(test::readFile(settings).size() > 0) << "settings saved at the end";
}

TEST_F(WindowUnderWineTest, TheSettingsWrittenAfterAMoveAndAResizeAreReadBackAndReopenThere)
{
    WindowBounds moved;
    {
        BuilderProcess process(widen(exe));
        HWND window = startShown(process);
        ASSERT_NE(window, nullptr);
        const int dpi = dpiOf(window);
        SetWindowPos(window, nullptr, 37, 41, 600, 480, SWP_NOZORDER | SWP_NOACTIVATE);
        ASSERT_TRUE(waitFor([&] {
            return boundsOf(window) == WindowBounds{37, 41, 600, 480};
        })) << boundsOf(window).width;
        moved = boundsOf(window);

        // The anchors: the buttons follow the right and bottom edges, the tree grows.
        RECT client{};
        GetClientRect(window, &client);
        EXPECT_EQ(clientRectOf(GetDlgItem(window, win32::kTreeView1)),
                  (anchoredRect(kTreeDesign, kTreeAnchors, client.right, client.bottom, dpi)));
        for (const Control control : {Control::AddFiles, Control::Play})
            EXPECT_EQ(clientRectOf(button(window, control)),
                      (anchoredRect(kButtons[std::size_t(control)].design, kButtons[std::size_t(control)].anchors,
                                    client.right, client.bottom, dpi)));
        closeAndWait(process, window);
    }

    test::SettingsRecord saved;
    EXPECT_TRUE(loadSettings(settings, saved).empty());
    EXPECT_EQ(saved.bounds, moved);
    EXPECT_EQ(saved.filter, 1);
    EXPECT_EQ(saved.folder, "");
    EXPECT_EQ(saved.output, "");

    BuilderProcess again(widen(exe));
    HWND window = startShown(again);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(boundsOf(window), moved);
    closeAndWait(again, window);
}

// The primary monitor's work area, as the window's bounds are given.
WindowBounds primaryWorkArea()
{
    RECT r{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return {int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)};
}

// The settings' four window values, wider than int: the file may hold anything.
struct StoredValues
{
    long long left, top, width, height;
};

// Stored bounds and where the window opens with them, both relative to the one screen's work area;
// `placed` also takes the smallest size the window keeps.
struct StoredBoundsCase
{
    const char *name;
    StoredValues (*stored)(const WindowBounds &area);
    WindowBounds (*placed)(const WindowBounds &area, const WindowBounds &minimum);
};

constexpr long long kLargest = 2147483647;
constexpr long long kSmallest = -kLargest - 1;

const StoredBoundsCase kStoredBounds[] = {
    // Moved into the corner nearest to where it was, at its stored size.
    {"FarOffEveryScreen",
     [](const WindowBounds &) {
         return StoredValues{30000, -30000, 500, 400};
     },
     [](const WindowBounds &a, const WindowBounds &) {
         return WindowBounds{a.left + a.width - 500, a.top, 500, 400};
     }},
    // Last seen on a monitor left of this one that is no longer there.
    {"OnAMonitorThatIsGone",
     [](const WindowBounds &a) {
         return StoredValues{a.left - 1700, a.top + 100, 640, 480};
     },
     [](const WindowBounds &a, const WindowBounds &) {
         return WindowBounds{a.left, a.top + 100, 640, 480};
     }},
    {"PartlyOffTheBottomEdge",
     [](const WindowBounds &a) {
         return StoredValues{a.left + 50, a.top + a.height - 100, 500, 400};
     },
     [](const WindowBounds &a, const WindowBounds &) {
         return WindowBounds{a.left + 50, a.top + a.height - 400, 500, 400};
     }},
    {"LargerThanTheScreen",
     [](const WindowBounds &a) {
         return StoredValues{a.left - 50, a.top + 20, a.width + 300, a.height + 200};
     },
     [](const WindowBounds &a, const WindowBounds &) { return a; }},
    // Shrunk to the screen's size, not to the system's largest window.
    {"Largest",
     [](const WindowBounds &) {
         return StoredValues{kLargest, kLargest, kLargest, kLargest};
     },
     [](const WindowBounds &a, const WindowBounds &) { return a; }},
    // Placed at its minimum, which must lie wholly on the screen too.
    {"BelowTheMinimumOffScreen",
     [](const WindowBounds &) {
         return StoredValues{30000, 30000, 100, 100};
     },
     [](const WindowBounds &a, const WindowBounds &m) {
         return WindowBounds{a.left + a.width - m.width, a.top + a.height - m.height, m.width, m.height};
     }},
    {"Smallest",
     [](const WindowBounds &) {
         return StoredValues{kSmallest, kSmallest, kSmallest, kSmallest};
     },
     [](const WindowBounds &a, const WindowBounds &m) {
         return WindowBounds{a.left, a.top, m.width, m.height};
     }},
};

class StoredBoundsUnderWineTest : public WindowUnderWineTest, public ::testing::WithParamInterface<StoredBoundsCase>
{
};

// Stored bounds that do not fit the screen are moved, and shrunk only as far as needed but never below
// the window's minimum, wholly onto it (bounds that fit reopen as stored: see the test above).
TEST_P(StoredBoundsUnderWineTest, OpenWhollyOnTheScreen)
{
    ASSERT_EQ(GetSystemMetrics(SM_CMONITORS), 1) << "the X server the tests run on has one screen";
    const WindowBounds area = primaryWorkArea();
    const StoredValues stored = GetParam().stored(area);
    test::writeFile(settings, "[Window]\r\nLeft=" + std::to_string(stored.left) + "\r\nTop=" +
                                  std::to_string(stored.top) + "\r\nWidth=" + std::to_string(stored.width) +
                                  "\r\nHeight=" + std::to_string(stored.height) + "\r\n");

    BuilderProcess process(widen(exe));
    HWND window = process.window();
    ASSERT_NE(window, nullptr);
    const WindowBounds opened = boundsOf(window);
    // The smallest size the window keeps, as it keeps it: what a request for one pixel gives.
    SetWindowPos(window, nullptr, 0, 0, 1, 1, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const WindowBounds smallest = boundsOf(window);
    EXPECT_GT(smallest.width, 1);
    EXPECT_GT(smallest.height, 1);
    EXPECT_EQ(opened, GetParam().placed(area, smallest));
    // The program is ended rather than closed: its close is not what is looked at here, and wine takes
    // seconds to take down a window that was shown where no window manager runs.
}

INSTANTIATE_TEST_SUITE_P(Settings, StoredBoundsUnderWineTest, ::testing::ValuesIn(kStoredBounds),
                         [](const auto &info) { return std::string(info.param.name); });

// A session with the keyboard alone: Alt+A and the add dialog typed, the tree reached with Shift+Tab,
// Ctrl+Down, Delete and Ctrl+Up on it, Alt+C and the save dialog typed.
TEST_F(WindowUnderWineTest, AKeyboardOnlySessionMakesTheCoreBuildsRom)
{
    test::writeFile(dir.file("app\\harpwell.gba"), "PLAYER " + test::noiseData(512, 9));
    std::vector<std::string> tracks;
    for (const char *name : {"a.vgm", "b.vgm", "c.vgm"})
        tracks.push_back(
            dir.write(std::string("tracks\\") + name, "Vgm " + test::noiseData(200 + tracks.size() * 5000, 7)));
    test::writeFile(settings, "[File browser]\r\nInput directory=" + dir.file("tracks\\") + "\r\n");

    BuilderProcess process(widen(exe));
    HWND window = startShown(process);
    ASSERT_NE(window, nullptr);
    HWND tree = GetDlgItem(window, win32::kTreeView1);
    SetForegroundWindow(window);
    const auto nodes = [&] { return SendMessageW(tree, TVM_GETCOUNT, 0, 0); };

    pressWith(VK_MENU, 'A');
    HWND open = process.dialog();
    ASSERT_NE(open, nullptr) << "Alt+A opened no dialog";
    type(L"\"a.vgm\" \"b.vgm\" \"c.vgm\"");
    press(VK_RETURN);
    ASSERT_TRUE(waitFor([&] { return nodes() == 3; })) << nodes() << " nodes";

    // The focus is back on "Add files..."; the tree comes before it.
    ASSERT_TRUE(waitFor([&] { return IsWindowEnabled(window) && !IsWindow(open); }));
    pressWith(VK_SHIFT, VK_TAB);
    press(VK_HOME);
    ASSERT_TRUE(waitFor([&] { return SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0) != 0; })) << "nothing selected";
    pressWith(VK_CONTROL, VK_DOWN); // b, a, c
    press(VK_DELETE);               // b, c; c selected
    ASSERT_TRUE(waitFor([&] { return nodes() == 2; })) << nodes() << " nodes";
    pressWith(VK_CONTROL, VK_UP); // c, b

    const std::string rom = dir.file("keys.gba");
    pressWith(VK_MENU, 'C');
    HWND save = process.dialog();
    ASSERT_NE(save, nullptr) << "Alt+C opened no dialog";
    type(widen(rom));
    press(VK_RETURN);
    ASSERT_TRUE(waitFor([&] { return IsWindowEnabled(button(window, Control::Play)) != 0; })) << "no ROM";

    TrackList list;
    list.AddPath(nullptr, tracks[2], -1);
    list.AddPath(nullptr, tracks[1], -1);
    test::RecordingHost host;
    host.output = dir.file("reference.gba");
    RomBuildOptions options;
    options.playerPath = playerPathIn(dir.file("app"));
    ASSERT_TRUE(createRom(list, host, options).created);
    EXPECT_EQ(test::readFile(rom), test::readFile(*host.output));

    closeAndWait(process, window);
    test::SettingsRecord saved;
    EXPECT_TRUE(loadSettings(settings, saved).empty());
    EXPECT_EQ(saved.output, rom);
    EXPECT_EQ(saved.folder, dir.file("tracks\\"));
}

} // namespace
} // namespace harpwell
