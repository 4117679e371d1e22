// The current-context door, the context's lifetime and the handle table.
#include "platform/core/context.h"

#include <algorithm>
#include "platform/backends/headless/headless_backend.h"
#include "platform/core/termination.h"

namespace platform {

namespace {
Context* current = nullptr;  // the one door from the Windows-style calls to the platform state
}

HANDLE HandleTable::Allocate(HandleKind kind, void* object) {
    for (uint32_t tries = 0; tries < 65535; ++tries) {
        uint32_t candidate = next_;
        next_ = next_ == 65535 ? 1 : next_ + 1;
        if (kinds_[candidate] == HandleKind::Free) {
            kinds_[candidate] = kind;
            objects_[candidate] = object;
            return static_cast<HANDLE>(candidate);
        }
    }
    return 0;
}

void HandleTable::Free(HANDLE handle) {
    if (handle != 0) {
        kinds_[handle] = HandleKind::Free;
        objects_[handle] = nullptr;
    }
}

void* HandleTable::Lookup(HANDLE handle, HandleKind kind) const {
    if (handle == 0 || kinds_[handle] != kind)
        return nullptr;
    return objects_[handle];
}

int HandleTable::CountLive(HandleKind kind) const {
    int count = 0;
    for (HandleKind slot : kinds_)
        count += slot == kind;
    return count;
}

Context::Context(const Options& options, std::unique_ptr<Backend> backend)
    : options_(options), backend_(std::move(backend)) {
    if (!backend_)
        backend_ = std::make_unique<HeadlessBackend>();
}

Context::~Context() {
    while (!order_.empty()) {
        // Taken out first: a part's destructor may still ask the context for another.
        std::unique_ptr<HolderBase> part = std::move(parts_[order_.back()]);
        order_.pop_back();
        part.reset();
    }
}

Context& Current() {
    assert(current != nullptr && "no platform context is current");
    return *current;
}

// The screen's size is fixed for a context's life; everything that measures the screen (the
// window manager, input, drawing) reads it here rather than from the framebuffer.
int ScreenWidth() {
    return std::max(1, Current().options().screenWidth);
}

int ScreenHeight() {
    return std::max(1, Current().options().screenHeight);
}

ScopedContext::ScopedContext(const Options& options, std::unique_ptr<Backend> backend)
    : context_(std::make_unique<Context>(options, std::move(backend))), previous_(current) {
    current = context_.get();
}

ScopedContext::~ScopedContext() {
    // The parts are torn down while their context is still current, as they may call back.
    context_.reset();
    ForgetTerminationSignal();
    current = previous_;
}

}  // namespace platform
