// The input source of a headless run (and of --ticks and --record on a display): it feeds the
// input script's commands to the message loop at their times, presses space after the --ticks
// tick, takes the screenshots, and ends a headless run that outlives --max-seconds of virtual
// time (exit code 3, after asking the program to close).
#pragma once

#include <memory>
#include <vector>

#include "platform/host/input_script.h"
#include "platform/host/launcher.h"
#include "platform/user/queue.h"

namespace platform {

class ScriptInput : public InputSource {
  public:
    // The run outlived its limit of virtual time; a screenshot could not be written.
    virtual bool timedOut() const = 0;
    virtual bool shotFailed() const = 0;
};

std::unique_ptr<ScriptInput> MakeScriptSource(std::vector<ScriptCommand> commands,
                                              const LaunchOptions& options, bool recording,
                                              bool headless);

}  // namespace platform
