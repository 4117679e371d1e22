// Reading and writing 16-bit dialog templates, field by field.
#include "platform/formats/dialog_template.h"

#include <iterator>

namespace platform {

namespace {

// Turns the bytes of a dialog template into a DialogTemplate and back. Parsing runs every field
// through one Reader, whose methods share a position and a failure flag, so the parser reads
// straight on and tests the flag once more at the end. Encoding appends the same fields in the
// same order through the Put helpers, so a change of layout on one side has to be made on the
// other. Both sides use this table, where a class's index plus 0x80 is its one-byte code.
const char* const kPredefinedClasses[] = {
    "button",     // 0x80
    "edit",       // 0x81
    "static",     // 0x82
    "listbox",    // 0x83
    "scrollbar",  // 0x84
    "combobox",   // 0x85
};

// A read past the end clears ok_ for good and yields 0, so callers need no test after each field;
// what they read counts only if ok() still holds afterwards.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool ok() const { return ok_; }
    uint8_t Byte() {
        if (pos_ + 1 > size_) {
            ok_ = false;
            return 0;
        }
        return data_[pos_++];
    }
    uint16_t Word() {
        // Two statements, because the order of the reads matters: bytes 34 12 give 0x1234.
        uint16_t lo = Byte();
        uint16_t hi = Byte();
        return uint16_t(lo | (hi << 8));
    }
    uint32_t Dword() {
        uint32_t lo = Word();
        uint32_t hi = Word();
        return lo | (hi << 16);
    }
    std::string String() {
        std::string text;
        // Running out of data ends the loop too, since Byte() then returns 0; only ok_ tells that
        // from a real terminator.
        while (ok_) {
            uint8_t c = Byte();
            if (c == 0)
                break;
            text.push_back(char(c));
        }
        return text;
    }
    // A name that may be an ordinal (0xFF + WORD).
    void NameOrOrdinal(std::string* name, int* ordinal) {
        // Looks at the byte without consuming it, so anything but 0xFF stays as the first
        // character of the string. At the end of the data, String() records the failure.
        if (pos_ < size_ && data_[pos_] == 0xFF) {
            ++pos_;
            *ordinal = Word();
            return;
        }
        *name = String();
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

void PutWord(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value & 0xFF));
    out.push_back(uint8_t(value >> 8));
}

void PutDword(std::vector<uint8_t>& out, uint32_t value) {
    PutWord(out, uint16_t(value & 0xFFFF));
    PutWord(out, uint16_t(value >> 16));
}

void PutString(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

void PutNameOrOrdinal(std::vector<uint8_t>& out, const std::string& name, int ordinal) {
    // Ordinal 0 is still an ordinal; only a negative one selects the name.
    if (ordinal >= 0) {
        out.push_back(0xFF);
        PutWord(out, uint16_t(ordinal));
    } else {
        PutString(out, name);
    }
}

constexpr uint32_t kSetFont = 0x40;

}  // namespace

std::optional<DialogTemplate> ParseDialogTemplate(const uint8_t* data, size_t size) {
    if (data == nullptr)
        return std::nullopt;
    Reader in(data, size);
    DialogTemplate dialog;
    dialog.style = in.Dword();
    int count = in.Byte();
    // The cast restores the sign: 0xFFFF becomes -1.
    dialog.x = int16_t(in.Word());
    dialog.y = int16_t(in.Word());
    dialog.cx = int16_t(in.Word());
    dialog.cy = int16_t(in.Word());
    in.NameOrOrdinal(&dialog.menu, &dialog.menuOrdinal);
    dialog.className = in.String();
    dialog.caption = in.String();
    if (dialog.style & kSetFont) {
        dialog.pointSize = in.Word();
        dialog.faceName = in.String();
    }
    for (int i = 0; i < count && in.ok(); ++i) {
        DialogItemTemplate item;
        item.x = int16_t(in.Word());
        item.y = int16_t(in.Word());
        item.cx = int16_t(in.Word());
        item.cy = int16_t(in.Word());
        item.id = in.Word();
        item.style = in.Dword();
        // This byte decides the form of the class: 0x81 gives "edit", 0 is an empty name already
        // complete, and another value is the first letter of a string, put back in front of the
        // rest.
        uint8_t first = in.Byte();
        if (first >= 0x80 && first <= 0x85) {
            item.className = kPredefinedClasses[first - 0x80];
        } else if (first != 0) {
            item.className.assign(1, char(first));  // appended: GCC 12 warns falsely on +
            item.className += in.String();
        }
        in.NameOrOrdinal(&item.text, &item.textOrdinal);
        int extra = in.Byte();
        // On truncated data this adds at most 255 zeros, dropped with the whole dialog below.
        for (int e = 0; e < extra; ++e)
            item.extra.push_back(in.Byte());
        dialog.items.push_back(std::move(item));
    }
    if (!in.ok())
        return std::nullopt;
    return dialog;
}

const char* PredefinedClassName(uint8_t code) {
    if (code < 0x80 || code >= 0x80 + std::size(kPredefinedClasses))
        return nullptr;
    return kPredefinedClasses[code - 0x80];
}

std::vector<uint8_t> EncodeDialogTemplate(const DialogTemplate& dialog) {
    std::vector<uint8_t> out;
    PutDword(out, dialog.style);
    out.push_back(uint8_t(dialog.items.size()));
    PutWord(out, uint16_t(dialog.x));
    PutWord(out, uint16_t(dialog.y));
    PutWord(out, uint16_t(dialog.cx));
    PutWord(out, uint16_t(dialog.cy));
    PutNameOrOrdinal(out, dialog.menu, dialog.menuOrdinal);
    PutString(out, dialog.className);
    PutString(out, dialog.caption);
    if (dialog.style & kSetFont) {
        PutWord(out, dialog.pointSize);
        PutString(out, dialog.faceName);
    }
    for (const DialogItemTemplate& item : dialog.items) {
        PutWord(out, uint16_t(item.x));
        PutWord(out, uint16_t(item.y));
        PutWord(out, uint16_t(item.cx));
        PutWord(out, uint16_t(item.cy));
        PutWord(out, item.id);
        PutDword(out, item.style);
        // Stays -1 for a class outside the table. The match is exact, so "Button" is written as a
        // string.
        int code = -1;
        for (int c = 0; c < 6; ++c)
            if (item.className == kPredefinedClasses[c])
                code = c;
        if (code >= 0)
            out.push_back(uint8_t(0x80 + code));
        else
            PutString(out, item.className);
        PutNameOrOrdinal(out, item.text, item.textOrdinal);
        out.push_back(uint8_t(item.extra.size()));
        out.insert(out.end(), item.extra.begin(), item.extra.end());
    }
    return out;
}

}  // namespace platform
