// What the dialog, control, message box and help tests share: a fresh headless context with the
// test resources, scripted input, and a dialog procedure that runs a list of steps, one per
// tick of a timer of its own, while the dialog's modal loop runs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "win16/gdi.h"
#include "platform/platform.h"
#include "platform/formats/resource_module.h"
#include "win16/user.h"

const platform::ResourceModule& TestResources();

namespace dialogtest {

// Test dialog templates and their controls (tests/platform/test.rc).
constexpr int kEveryControl = 100;
constexpr int kTwoDefaults = 101;
constexpr int kSystemFont = 102;
constexpr int16_t kIcon = 300, kNameLabel = 101, kName = 201, kPasswordLabel = 102, kPassword = 202,
                  kDisabled = 203, kCheck = 204;

constexpr UINT kStepTimer = 77;
constexpr UINT kStepMs = 60;
// What DialogBox returns when the steps ran out before the dialog ended.
constexpr int16_t kStepsRanOut = 99;

inline void Key(uint16_t vk, bool shift = false, bool alt = false) {
    platform::InputEvent e;
    e.kind = platform::InputEvent::Kind::KeyDown;
    e.virtualKey = vk;
    e.shift = shift;
    e.alt = alt;
    platform::InjectInput(e);
    e.kind = platform::InputEvent::Kind::KeyUp;
    platform::InjectInput(e);
}

inline void KeyDownOnly(uint16_t vk) {
    platform::InputEvent e;
    e.kind = platform::InputEvent::Kind::KeyDown;
    e.virtualKey = vk;
    platform::InjectInput(e);
}

// Typed text: one character event per byte, as the backends deliver typing.
inline void Type(const std::string& text) {
    for (char c : text) {
        platform::InputEvent e;
        e.kind = platform::InputEvent::Kind::Char;
        e.character = uint8_t(c);
        platform::InjectInput(e);
    }
}

inline void Mouse(platform::InputEvent::Kind kind, int x, int y) {
    platform::InputEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    platform::InjectInput(e);
}

// A left click at the centre of a window.
inline void ClickOn(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    Mouse(platform::InputEvent::Kind::MouseMove, x, y);
    Mouse(platform::InputEvent::Kind::ButtonDown, x, y);
    Mouse(platform::InputEvent::Kind::ButtonUp, x, y);
}

inline int16_t FocusId() {
    return GetDlgCtrlID(GetFocus());
}

using Step = std::function<void(HWND dialog)>;

// The script of the dialog that is running, and what it saw.
struct Script {
    std::vector<Step> steps;
    size_t next = 0;
    BOOL initResult = TRUE;
    std::function<void(HWND)> init;  // run inside WM_INITDIALOG
    // Asked first for every message; a nonzero answer is the procedure's answer.
    std::function<BOOL(HWND, UINT, WPARAM, LPARAM)> handler;
    std::vector<std::pair<WORD, WORD>> commands;  // (id, notification code)
    std::vector<UINT> messages;                   // every message the procedure saw
    bool endOnOkCancel = true;
};

inline Script*& CurrentScript() {
    static Script* script = nullptr;
    return script;
}

inline BOOL ScriptedDialogProc(HWND hdlg, UINT message, WPARAM wParam, LPARAM lParam) {
    Script& s = *CurrentScript();
    s.messages.push_back(message);
    if (s.handler) {
        if (BOOL answer = s.handler(hdlg, message, wParam, lParam))
            return answer;
    }
    switch (message) {
        case WM_INITDIALOG:
            SetTimer(hdlg, kStepTimer, kStepMs, nullptr);
            if (s.init)
                s.init(hdlg);
            return s.initResult;
        case WM_TIMER:
            if (wParam != kStepTimer)
                return FALSE;
            if (s.next < s.steps.size()) {
                size_t index = s.next++;
                s.steps[index](hdlg);
            } else {
                EndDialog(hdlg, kStepsRanOut);
            }
            return TRUE;
        case WM_COMMAND:
            s.commands.push_back({wParam, HIWORD(lParam)});
            if (s.endOnOkCancel && (wParam == IDOK || wParam == IDCANCEL))
                EndDialog(hdlg, int16_t(wParam));
            return TRUE;
        default:
            return FALSE;
    }
}

// A fresh context (640 x 480, headless) with the test resources loaded.
class DialogFixture : public ::testing::Test {
  protected:
    DialogFixture() : instance(platform::LoadModule(TestResources())) {}
    ~DialogFixture() override { CurrentScript() = nullptr; }

    int16_t Run(int templateId, Script& script, HWND owner = 0) {
        CurrentScript() = &script;
        return DialogBox(instance, MAKEINTRESOURCE(templateId), owner, ScriptedDialogProc);
    }

    static std::string OutputPath(const std::string& name) {
        return std::string(FENDASH_TEST_OUTPUT) + "/" + name;
    }

    platform::ScopedContext context;
    HINSTANCE instance;
};

// A plain top-level window that counts its timer ticks; the owner of the tests' dialogs.
struct Ticker {
    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_TIMER) {
            ++Ticks();
            if (OnTick())
                OnTick()(hwnd);
            return 0;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    static int& Ticks() {
        static int ticks = 0;
        return ticks;
    }
    static std::function<void(HWND)>& OnTick() {
        static std::function<void(HWND)> onTick;
        return onTick;
    }
    static HWND Create(HINSTANCE instance, int x = 0, int y = 0, int w = 640, int h = 480) {
        Ticks() = 0;
        OnTick() = nullptr;
        WNDCLASS wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = instance;
        wc.hbrBackground = HBRUSH(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = "TestTicker";
        RegisterClass(&wc);
        return CreateWindowEx(0, "TestTicker", "", WS_POPUP | WS_VISIBLE, int16_t(x), int16_t(y),
                              int16_t(w), int16_t(h), 0, 0, instance, 0);
    }
};

}  // namespace dialogtest
