// The table of pointers lent to messages as lParam tokens.
#include "platform/core/lparam_pointers.h"

#include <vector>

#include "platform/core/context.h"

namespace platform {

namespace {
// Tokens carry a tag in the high bits so that an ordinary number is rarely taken for one.
constexpr LPARAM kTag = 0x3C000000;
constexpr LPARAM kIndexMask = 0x00FFFFFF;

struct PointerTable {
    std::vector<const void*> slots;  // nullptr: free
};
}  // namespace

ScopedPointerParam::ScopedPointerParam(const void* pointer) {
    PointerTable& table = Current().Get<PointerTable>();
    size_t index = 0;
    while (index < table.slots.size() && table.slots[index] != nullptr)
        ++index;
    if (index == table.slots.size())
        table.slots.push_back(nullptr);
    table.slots[index] = pointer;
    token_ = kTag | LPARAM(index);
}

ScopedPointerParam::~ScopedPointerParam() {
    PointerTable& table = Current().Get<PointerTable>();
    size_t index = size_t(token_ & kIndexMask);
    if (index < table.slots.size())
        table.slots[index] = nullptr;
}

void* ParamPointer(LPARAM lParam) {
    if ((lParam & ~kIndexMask) != kTag)
        return nullptr;
    PointerTable& table = Current().Get<PointerTable>();
    size_t index = size_t(lParam & kIndexMask);
    return index < table.slots.size() ? const_cast<void*>(table.slots[index]) : nullptr;
}

}  // namespace platform
