#pragma once

#include "builder_controller.h"
#include "window_view.h"

// windows.h must come before the headers that build on it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
// clang-format on

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace harpwell::win32 {

// The builder's main window on the system's own controls: a view of BuilderController, which
// decides; this class lays out the controls, turns messages into the controller's handlers and
// shows what it is told. The tree follows the list as its observer.
class MainWindow : public WindowView, public TrackListObserver
{
public:
    // `programPath` is the running program's full path (UTF-8).
    explicit MainWindow(std::string programPath);
    ~MainWindow() override;

    MainWindow(const MainWindow &) = delete;
    MainWindow &operator=(const MainWindow &) = delete;

    // Creates the window and runs start-up; false when the window could not be made.
    bool create(int showCommand);
    // Hands a message to the window's keyboard navigation; true when it was used.
    bool translate(MSG &message);

    // WindowView
    void setStatusText(const std::string &text) override;
    void setProgressMax(int max) override;
    void setProgressPosition(int position) override;
    void setControlEnabled(Control control, bool enabled) override;
    void setAlpha(int alpha) override;
    void setTimerInterval(int interval) override;
    void requestClose() override;
    Selection selection() const override;
    Node *currentNode() const override { return m_current; }
    void selectAlone(Node *node) override;
    void setTreeRedraw(bool enabled) override;
    void showBox(BoxIcon icon, const std::string &message) override;
    bool askYesNo(const std::string &question) override;
    bool runOpenDialog(OpenDialogState &state) override;
    bool runSaveDialog(SaveDialogState &state) override;
    void processEvents() override;
    void playFile(const std::string &path) override;
    void openFile(const std::string &path) override;
    void openUrl(const std::string &url) override;
    WindowBounds normalBounds() const override;
    void setWindowLeft(int left) override;
    void setWindowTop(int top) override;
    void setWindowWidth(int width) override;
    void setWindowHeight(int height) override;
    void showNormal() override;
    std::vector<WindowBounds> workAreas() const override;
    WindowBounds minimumBounds() const override;

    // TrackListObserver: the tree is filled again once a change (or a batch of them) is complete.
    void batchBegin() override { ++m_batchDepth; }
    void batchEnd() override;
    void inserted() override { treeChanged(); }
    void aboutToRemove(const Node *parent, std::size_t first, std::size_t last) override;
    void removed() override { treeChanged(); }
    void moved() override { treeChanged(); }
    void reordered() override { treeChanged(); }
    void aboutToReset() override;
    void wasReset() override { treeChanged(); }

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK treeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                          DWORD_PTR self);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT notify(const NMHDR &header);

    void createControls();
    void applyFonts();
    void layout();
    void setBounds(int left, int top, int width, int height);
    // Runs a handler; what it throws is shown in an error box, and the window goes on.
    template <typename Handler> void guarded(Handler &&handler);

    void treeChanged();
    void fillTree();
    void fillChildren(HTREEITEM parent, const NodeChildren &children);
    Node *nodeOf(HTREEITEM item) const;
    void dropFiles(HDROP drop);

    std::string m_programPath;
    std::unique_ptr<BuilderController> m_controller;
    HWND m_window = nullptr;
    HWND m_tree = nullptr;
    std::array<HWND, 8> m_buttons{};
    HWND m_status = nullptr;
    HWND m_progress = nullptr;
    HWND m_tooltips = nullptr;
    // The control that had the focus when the window was last deactivated.
    HWND m_lastFocus = nullptr;
    HFONT m_font = nullptr;
    HIMAGELIST m_images = nullptr;
    int m_dpi = 96;

    std::unordered_map<const Node *, HTREEITEM> m_items;
    std::unordered_set<const Node *> m_expanded;
    Node *m_current = nullptr;
    int m_batchDepth = 0;
    bool m_redraw = true;
    bool m_treeStale = false;
    bool m_filling = false;
    std::vector<std::string> m_startProblems;
};

} // namespace harpwell::win32
