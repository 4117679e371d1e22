// The input source of a headless run: the input script and --ticks fed to the message loop at
// their times, screenshots, and the limit of virtual time.
#include "platform/host/script_source.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/core/context.h"
#include "platform/host/input_script.h"
#include "platform/user/queue.h"
#include "platform/platform.h"
#include "platform/host/recorder.h"
#include "platform/user/window_internal.h"

namespace platform {

namespace {

// Feeds the script (and --ticks) to the message loop and keeps the virtual-time limit.
class ScriptSource : public ScriptInput {
  public:
    // Only a headless run gets a limit, in milliseconds: 60 seconds become 60000. On a display
    // maxSeconds is kept but does not bound the run.
    ScriptSource(std::vector<ScriptCommand> commands, const LaunchOptions& options, bool recording,
                 bool headless)
        : commands_(std::move(commands)),
          ticksOption_(options.ticks),
          limitMs_(headless ? uint64_t(options.maxSeconds) * 1000 : kNoLimit),
          maxSeconds_(options.maxSeconds),
          screenshot_(options.screenshot),
          recording_(recording) {}

    // Tells the loop the virtual time at which Poll next has something to do. Returning nowMs
    // means at once, and UINT64_MAX means that nothing is due: the script is used up and there is
    // no limit. A limit that has passed counts as due at once, because Poll is where the program
    // is asked to close.
    uint64_t NextDueMs(uint64_t nowMs) override {
        if (timedOut_)
            return limitMs_ + kGraceMs;
        if (limitMs_ == kNoLimit && next_ >= commands_.size())
            return UINT64_MAX;
        if (nowMs >= limitMs_)
            return nowMs;
        if (next_ < commands_.size()) {
            const ScriptCommand& command = commands_[next_];
            if (command.kind == ScriptCommand::Kind::Wait) {
                // A wait is measured from the moment it is first seen, here or in Run. A wait of
                // 500 first seen at 1200 ends at 1700, and later calls must not push that back,
                // hence the flag.
                if (!waitStarted_) {
                    waitStarted_ = true;
                    waitUntil_ = nowMs + uint64_t(command.number);
                }
                return std::min(waitUntil_, limitMs_);
            }
            // A Ticks command has no due time, since timer dispatches move it on; only the limit
            // can come first.
            if (command.kind != ScriptCommand::Kind::Ticks)
                return nowMs;
        }
        return limitMs_;
    }

    // Works in two stages once the limit is reached. The first call at or past it asks the program
    // to close; later calls feed no more script and only watch the grace period. With a limit of
    // 60000 the process is ended from 70000 on.
    void Poll(uint64_t nowMs, std::vector<InputEvent>& out) override {
        if (timedOut_) {
            if (nowMs >= limitMs_ + kGraceMs)
                GiveUp("did not end after it was asked to close");
            return;
        }
        if (limitMs_ != kNoLimit && nowMs >= limitMs_) {
            std::fprintf(stderr,
                         "fendash: still running after %lld seconds of virtual time with no "
                         "more input to come; asking the program to close\n",
                         static_cast<long long>(maxSeconds_));
            timedOut_ = true;
            RequestTermination();
            return;
        }
        Run(nowMs, out, Stop::AtShot);
    }

    // Every timer dispatch is recorded, but only those of the first top-level window count as
    // ticks for --ticks and the script.
    void TimerDispatched(HWND hwnd) override {
        if (recording_)
            RecordFrame();
        if (hwnd == 0 || hwnd != Windows().firstTopLevel)
            return;
        ++ticks_;
        std::vector<InputEvent> events;
        // The equality makes this happen once, and 0 leaves it off. The events go in ahead of the
        // script's, so a shot that follows the same tick is left for a later Poll.
        if (ticksOption_ > 0 && ticks_ == ticksOption_)
            KeyEvents("space", true, true, &events);
        if (next_ < commands_.size() && commands_[next_].kind == ScriptCommand::Kind::Ticks) {
            if (!ticksStarted_) {
                ticksStarted_ = true;
                // The current tick is the first one counted, hence the minus one: a count of 3
                // first seen at tick 5 ends at tick 7, and a count of 1 ends at once.
                ticksUntil_ = ticks_ - 1 + commands_[next_].number;
            }
            if (ticks_ >= ticksUntil_) {
                ++next_;
                ticksStarted_ = false;
                // What follows the tick comes before anything else happens.
                Run(NowMs(), events, Stop::AtShot);
            }
        }
        // There is no Poll here to hand the events back through, so they are injected directly, in
        // order.
        for (const InputEvent& event : events)
            InjectInput(event);
    }

    // Once the program has been asked to close, a stall ends the process without waiting for the
    // rest of the grace period.
    bool Stalled() override {
        if (!timedOut_)
            return false;
        GiveUp("waits for input that can never come");
        return true;
    }

    bool timedOut() const override { return timedOut_; }
    bool shotFailed() const override { return shotFailed_; }

  private:
    static constexpr uint64_t kGraceMs = 10000;           // for the program to close when asked
    // Kept below UINT64_MAX so that it stays distinct from NextDueMs's answer for nothing due.
    static constexpr uint64_t kNoLimit = UINT64_MAX / 2;  // a display's run has no limit
    enum class Stop { AtShot };

    // Runs commands from next_ until one must wait; a shot runs only when it is first (the
    // loop calls Poll when everything before it has been handled).
    void Run(uint64_t nowMs, std::vector<InputEvent>& out, Stop) {
        bool first = true;
        // The script's moves start from where the cursor is; later ones add to earlier ones
        // even before the loop has taken those.
        if (out.empty()) {
            POINT at;
            GetCursorPos(&at);
            cursorX_ = at.x;
            cursorY_ = at.y;
        }
        while (next_ < commands_.size()) {
            const ScriptCommand& command = commands_[next_];
            switch (command.kind) {
                case ScriptCommand::Kind::Ticks:
                    // next_ stays on this command; TimerDispatched steps past it when its ticks
                    // are done.
                    return;
                case ScriptCommand::Kind::Wait:
                    // Started here if NextDueMs has not already done so. Clearing the flag when
                    // the wait ends lets the next Wait take its own start time.
                    if (!waitStarted_) {
                        waitStarted_ = true;
                        waitUntil_ = nowMs + uint64_t(command.number);
                    }
                    if (nowMs < waitUntil_)
                        return;
                    waitStarted_ = false;
                    break;
                case ScriptCommand::Kind::Shot:
                    // Returning leaves next_ on the shot, so the next Poll takes it. That holds
                    // even right after a wait that has just ended, since any command finished in
                    // this call clears first.
                    if (!first || !out.empty())
                        return;
                    if (!WriteScreenPng(command.file)) {
                        std::fprintf(stderr, "fendash: line %d: cannot write %s\n", command.line,
                                     command.file.c_str());
                        // The failure is only remembered for shotFailed(); the script goes on with
                        // its next command.
                        shotFailed_ = true;
                    }
                    break;
                case ScriptCommand::Kind::Move:
                case ScriptCommand::Kind::MoveTo: {
                    bool relative = command.kind == ScriptCommand::Kind::Move;
                    // Relative and absolute moves are both held to the screen: from x = 10, a move
                    // by -25 gives 0.
                    cursorX_ = std::clamp(relative ? cursorX_ + command.x : command.x, 0,
                                          ScreenWidth() - 1);
                    cursorY_ = std::clamp(relative ? cursorY_ + command.y : command.y, 0,
                                          ScreenHeight() - 1);
                    InputEvent event;
                    event.kind = InputEvent::Kind::MouseMove;
                    event.x = cursorX_;
                    event.y = cursorY_;
                    out.push_back(event);
                    break;
                }
                case ScriptCommand::Kind::Input:
                    // Each event is copied because button events get their position here. They use
                    // the script's own cursor, as the moves before them may still be waiting in
                    // out.
                    for (InputEvent event : command.events) {
                        if (event.kind == InputEvent::Kind::ButtonDown ||
                            event.kind == InputEvent::Kind::ButtonUp) {
                            event.x = cursorX_;
                            event.y = cursorY_;
                        }
                        out.push_back(event);
                    }
                    break;
            }
            first = false;
            ++next_;
        }
    }

    // _Exit runs no destructors or exit handlers and need not flush stdio, so the streams are
    // flushed by hand first.
    [[noreturn]] void GiveUp(const char* why) {
        std::fprintf(stderr, "fendash: the program %s; ending with exit code 3\n", why);
        if (!screenshot_.empty())
            WriteScreenPng(screenshot_);
        std::fflush(nullptr);
        std::_Exit(3);
    }

    std::vector<ScriptCommand> commands_;
    // Index of the first command not yet finished; the started flags below refer to that command.
    size_t next_ = 0;
    int64_t ticksOption_;
    uint64_t limitMs_;
    int64_t maxSeconds_;
    std::string screenshot_;
    bool recording_;
    bool timedOut_ = false, shotFailed_ = false;
    int64_t ticks_ = 0, ticksUntil_ = 0;
    bool ticksStarted_ = false;
    bool waitStarted_ = false;
    uint64_t waitUntil_ = 0;
    int cursorX_ = 0, cursorY_ = 0;
};

}  // namespace

std::unique_ptr<ScriptInput> MakeScriptSource(std::vector<ScriptCommand> commands,
                                              const LaunchOptions& options, bool recording,
                                              bool headless) {
    return std::make_unique<ScriptSource>(std::move(commands), options, recording, headless);
}

}  // namespace platform
