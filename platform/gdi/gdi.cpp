// Device contexts and drawing objects: stock objects, brushes, pens, bitmaps, fonts, selecting
// and deleting them, display contexts and their places, and the surface a context draws on.
#include <algorithm>
#include <map>
#include <memory>

#include "win16/gdi.h"
#include "platform/core/context.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/kernel/resources.h"

namespace platform {

namespace {

// Owns the objects behind GDI handles and works out where a context's drawing lands. The maps here
// hold each object, while the context's handle table holds a plain pointer to it, so both must be
// updated together when an object is made or deleted. Gdi() fills in the stock objects on first
// use, and NewDc then builds contexts that start with them selected. Drawing calls look a context
// up and pass it to ResolveSurface, which for a display context may first call the hook to have it
// placed again. InvalidateDisplayDcs only raises a number, and each context compares it with its
// own at its next draw.
struct GdiState {
    bool ready = false;
    std::map<HANDLE, std::unique_ptr<DeviceContext>> contexts;
    std::map<HANDLE, std::unique_ptr<BitmapObject>> bitmaps;
    std::map<HANDLE, std::unique_ptr<BrushObject>> brushes;
    std::map<HANDLE, std::unique_ptr<PenObject>> pens;
    std::map<HANDLE, std::unique_ptr<FontObject>> fonts;
    // Indexed directly by GetStockObject's index, up to SYSTEM_FONT. A slot for which nothing is
    // made stays 0, which callers receive as failure.
    HGDIOBJ stock[SYSTEM_FONT + 1] = {};
    HBITMAP defaultBitmap = 0;  // the 1 x 1 bitmap every new memory context holds
    HFONT fontHandles[3] = {};
};

// The raw pointer goes into the handle table before ownership moves into the map; moving a
// unique_ptr leaves the object at its address, so the table's pointer stays good. When no handle
// can be allocated, the result is 0 and the object is destroyed on return.
template <class T>
HANDLE AddObject(std::map<HANDLE, std::unique_ptr<T>>& objects, HandleKind kind,
                 std::unique_ptr<T> object) {
    HANDLE handle = Current().handles().Allocate(kind, object.get());
    if (handle != 0)
        objects.emplace(handle, std::move(object));
    return handle;
}

HBRUSH NewBrush(GdiState& gdi, COLORREF colour, bool hollow, bool stock) {
    auto brush = std::make_unique<BrushObject>();
    // Only the three colour bytes are kept, so 0x02FF0000 is stored as 0xFF0000 and ToScreen gets
    // a plain colour.
    brush->colour = colour & 0xFFFFFF;
    brush->hollow = hollow;
    brush->stock = stock;
    return AddObject(gdi.brushes, HandleKind::Brush, std::move(brush));
}

HPEN NewPen(GdiState& gdi, int style, COLORREF colour, bool stock) {
    auto pen = std::make_unique<PenObject>();
    pen->colour = colour & 0xFFFFFF;
    pen->style = style;
    pen->stock = stock;
    return AddObject(gdi.pens, HandleKind::Pen, std::move(pen));
}

GdiState& Gdi() {
    GdiState& gdi = Current().Get<GdiState>();
    if (!gdi.ready) {
        // Set before anything is made, so the set-up runs once even if an allocation in it returns
        // 0. The helpers below take gdi as an argument and do not call Gdi() themselves.
        gdi.ready = true;
        // Stock objects, numbered as GetStockObject's indices.
        static const struct {
            int index;
            COLORREF colour;
        } kStockBrushes[] = {
            {WHITE_BRUSH, RGB(255, 255, 255)},  // the default brush of a context
            {LTGRAY_BRUSH, RGB(192, 192, 192)},
            {GRAY_BRUSH, RGB(128, 128, 128)},
            {DKGRAY_BRUSH, RGB(64, 64, 64)},
            {BLACK_BRUSH, RGB(0, 0, 0)},  // the saver's background
        };
        for (const auto& row : kStockBrushes)
            gdi.stock[row.index] = NewBrush(gdi, row.colour, false, true);
        // The colour 0 here is never painted with: BrushColour returns false for a hollow brush
        // before reading it.
        gdi.stock[NULL_BRUSH] = NewBrush(gdi, 0, true, true);
        gdi.stock[WHITE_PEN] = NewPen(gdi, PS_SOLID, RGB(255, 255, 255), true);
        gdi.stock[BLACK_PEN] = NewPen(gdi, PS_SOLID, 0, true);
        gdi.stock[NULL_PEN] = NewPen(gdi, PS_NULL, 0, true);
        for (int id = 0; id < 3; ++id) {
            auto font = std::make_unique<FontObject>();
            font->id = FontId(id);
            gdi.fontHandles[id] = AddObject(gdi.fonts, HandleKind::Font, std::move(font));
        }
        gdi.stock[SYSTEM_FONT] = gdi.fontHandles[int(FontId::System)];
        auto bitmap = std::make_unique<BitmapObject>();
        bitmap->image.width = bitmap->image.height = 1;
        bitmap->image.pixels.assign(1, 0);
        // The stock mark lets this one bitmap be selected into many memory contexts at once and
        // keeps DeleteObject from freeing it.
        bitmap->stock = true;
        gdi.defaultBitmap = AddObject(gdi.bitmaps, HandleKind::Bitmap, std::move(bitmap));
    }
    return gdi;
}

HDC NewDc(DcKind kind) {
    GdiState& gdi = Gdi();
    auto dc = std::make_unique<DeviceContext>();
    dc->kind = kind;
    dc->brush = gdi.stock[WHITE_BRUSH];
    dc->pen = gdi.stock[BLACK_PEN];
    dc->font = gdi.stock[SYSTEM_FONT];
    dc->screen = &GetScreen();
    dc->places = &Current().Get<DisplayPlaces>();
    // Taken before the move, since dc is empty afterwards. It may be used only once hdc is known
    // to be nonzero, because AddObject destroys the context on failure.
    DeviceContext* raw = dc.get();
    HDC hdc = AddObject(gdi.contexts, HandleKind::DeviceContext, std::move(dc));
    if (hdc == 0)
        return 0;  // no handle left: the context is gone already
    raw->handle = hdc;
    if (kind == DcKind::Memory)
        raw->bitmap = gdi.defaultBitmap;
    return hdc;
}

void FreeDc(HDC hdc) {
    GdiState& gdi = Gdi();
    auto it = gdi.contexts.find(hdc);
    if (it == gdi.contexts.end())
        return;
    // Releases the selected bitmap so that another context can take it; the bitmap itself lives on
    // until DeleteObject. Stock bitmaps carry no such mark.
    if (BitmapObject* bitmap = LookupBitmap(it->second->bitmap))
        if (!bitmap->stock)
            bitmap->selectedInto = 0;
    // The handle goes first, so the table never points at a destroyed context.
    Current().handles().Free(hdc);
    gdi.contexts.erase(it);
}

// Scans every live context, so the cost of a deletion grows with their number. Callers must rule
// out 0 beforehand, since a display context's bitmap field is 0 and would match.
bool SelectedAnywhere(HGDIOBJ object) {
    for (const auto& [handle, dc] : Gdi().contexts)
        if (dc->brush == object || dc->pen == object || dc->font == object || dc->bitmap == object)
            return true;
    return false;
}

}  // namespace

// Compares squared distances over red, green and blue. For 0x505050, black is 3 * 80 * 80 = 19200
// away and 0x808080 is 3 * 48 * 48 = 6912 away, so the grey wins. The largest possible distance,
// 195075, is well under the starting value, so some entry is always chosen.
int NearestIndex(const PaletteImage& image, uint32_t rgb) {
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < 16; ++i) {
        uint32_t p = image.palette[i];
        int dr = int((p >> 16) & 0xFF) - int((rgb >> 16) & 0xFF);
        int dg = int((p >> 8) & 0xFF) - int((rgb >> 8) & 0xFF);
        int db = int(p & 0xFF) - int(rgb & 0xFF);
        int distance = dr * dr + dg * dg + db * db;
        // Strictly less, so that the lowest index wins among equally near entries.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// Translates the whole image through its palette only when marked stale; Drawing::Open sets that
// mark. Code that changes image.pixels or the palette by another route must set it too, or blits
// show the old picture. The pointer can become invalid when a later call rebuilds the pixels.
const uint32_t* BitmapObject::ScreenPixels() {
    if (screenPixelsStale) {
        screenPixels.resize(image.pixels.size());
        for (size_t i = 0; i < image.pixels.size(); ++i)
            screenPixels[i] = image.palette[image.pixels[i]] & 0xFFFFFF;
        screenPixelsStale = false;
    }
    return screenPixels.data();
}

// Does no bounds check: the caller must have passed the point through Visible or clipped it. A
// null screen means the surface is a bitmap, so image must then be set.
uint32_t Surface::Get(int sx, int sy) const {
    if (screen != nullptr)
        return screen[sy * stride + sx];
    return image->palette[image->at(sx, sy)] & 0xFFFFFF;
}

// Into a bitmap the colour is replaced by its nearest palette entry, so Get may afterwards return
// a different value from rgb.
void Surface::Set(int sx, int sy, uint32_t rgb) {
    if (screen != nullptr)
        screen[sy * stride + sx] = rgb;
    else
        image->pixels[size_t(sy) * image->width + sx] = uint8_t(NearestIndex(*image, rgb));
}

DeviceContext* LookupDc(HDC hdc) {
    return Current().handles().Get<DeviceContext>(hdc, HandleKind::DeviceContext);
}

BitmapObject* LookupBitmap(HBITMAP bitmap) {
    return Current().handles().Get<BitmapObject>(bitmap, HandleKind::Bitmap);
}

bool BrushColour(HBRUSH brush, COLORREF* colour) {
    // No brush handle exists before the stock objects are made, so no set-up is needed here.
    const BrushObject* object = Current().handles().Get<BrushObject>(brush, HandleKind::Brush);
    if (object == nullptr || object->hollow)
        return false;
    *colour = object->colour;
    return true;
}

namespace {
// A few windows draw at a time; past this many kept, those of older versions of the map go.
constexpr size_t kOwnedRowsKept = 4;

// Finds or makes the cached row stretches for a region's owner, or returns nullptr when its span
// misses the screen. A span from -10 to 700 on a 640-wide screen is cut to 0 to 640 before it is
// compared or stored.
OwnedRows* RowsOwnedBy(Screen& screen, const VisibleRegion& region) {
    Rect span{std::max(region.span.left, 0), std::max(region.span.top, 0),
              std::min(region.span.right, screen.width),
              std::min(region.span.bottom, screen.height)};
    if (span.left >= span.right || span.top >= span.bottom)
        return nullptr;
    auto [found, made] = screen.owned.try_emplace(region.owner);
    OwnedRows& entry = found->second;
    // The cached rows hold only for the same version and the same clipped span, because rows are
    // counted from span.top and the stretches come from one state of the owners.
    if (!made && entry.version == region.version && entry.span.left == span.left &&
        entry.span.top == span.top && entry.span.right == span.right &&
        entry.span.bottom == span.bottom)
        return &entry;
    entry.version = region.version;
    entry.span = span;
    // Each new row has count -1, so its stretches are worked out when drawing first reaches it.
    entry.rows.assign(size_t(span.bottom - span.top), OwnedRows::Row{});
    entry.runs.clear();
    // Entries of the current version survive even when there are more than four, and the one being
    // returned is among them, so the reference stays valid.
    if (made && screen.owned.size() > kOwnedRowsKept)
        std::erase_if(screen.owned,
                      [&](const auto& kept) { return kept.second.version != region.version; });
    return &entry;
}
}  // namespace

// Fills in every field the drawing code reads, since the caller's Surface may be reused. On false
// the clip is empty, so nothing is visible through it.
bool ResolveSurface(DeviceContext& dc, Surface* surface) {
    // Field by field rather than from Surface{}: the compiler zeroes a struct of this size with
    // a string instruction that costs more than all the rest of this call.
    Screen& screen = *dc.screen;
    surface->frame = &screen;
    surface->originX = surface->originY = 0;
    surface->owners = nullptr;
    surface->owner = 0;
    surface->ownedRows = nullptr;
    if (dc.kind == DcKind::Memory) {
        BitmapObject* bitmap = LookupBitmap(dc.bitmap);
        surface->screen = nullptr;
        surface->stride = 0;
        surface->bitmap = bitmap;
        surface->image = bitmap != nullptr ? &bitmap->image : nullptr;
        if (bitmap == nullptr) {
            surface->clip = {};
            return false;
        }
        // A memory context draws over its whole bitmap with no origin shift, owner check or update
        // clip.
        surface->clip = {0, 0, bitmap->image.width, bitmap->image.height};
        return true;
    }
    surface->image = nullptr;
    surface->bitmap = nullptr;
    surface->screen = screen.pixels.data();
    surface->stride = screen.width;
    // The context's owner places it again after the places changed; until then it is as it was.
    if (dc.hook != nullptr && dc.placed != dc.places->generation &&
        !dc.hook(dc.handle, dc.hookData)) {
        surface->clip = {};
        return false;
    }
    // Read only after the hook has run, because the hook can change origin, bounds and region
    // through SetDisplayDc.
    surface->originX = dc.originX;
    surface->originY = dc.originY;
    if (dc.region.owners != nullptr) {
        surface->owners = dc.region.owners;
        surface->owner = dc.region.owner;
        surface->ownedRows = RowsOwnedBy(screen, dc.region);
    }
    const Rect& bounds = dc.bounds;
    // Cut to the screen so that later pixel indexing stays inside the framebuffer. The result may
    // have left at or past right, which simply shows nothing.
    surface->clip = {std::max(bounds.left, 0), std::max(bounds.top, 0),
                     std::min(bounds.right, screen.width), std::min(bounds.bottom, screen.height)};
    // The clip is in device coordinates, so the origin is added first: clip.left 5 with originX
    // 100 gives 105, which replaces a bounds.left of 90.
    if (dc.clipped) {
        surface->clip.left = std::max(surface->clip.left, dc.clip.left + surface->originX);
        surface->clip.top = std::max(surface->clip.top, dc.clip.top + surface->originY);
        surface->clip.right = std::min(surface->clip.right, dc.clip.right + surface->originX);
        surface->clip.bottom = std::min(surface->clip.bottom, dc.clip.bottom + surface->originY);
    }
    return true;
}

// With a hook, placed stays 0, a number the generation never takes, so the first draw calls the
// hook. Without one the context has no owner map and is never placed again.
HDC CreateDisplayDc(DisplayDcHook hook, DWORD data) {
    HDC hdc = NewDc(DcKind::Display);
    DeviceContext* dc = LookupDc(hdc);
    if (dc == nullptr)
        return 0;
    dc->hook = hook;
    dc->hookData = data;
    if (hook == nullptr) {
        // The whole screen, for good.
        dc->bounds = {0, 0, dc->screen->width, dc->screen->height};
        dc->placed = dc->places->generation;
    }
    return hdc;
}

// Leaves *data untouched when it returns false, as it does for a memory context.
bool DisplayDcData(HDC hdc, DWORD* data) {
    const DeviceContext* dc = LookupDc(hdc);
    if (dc == nullptr || dc->kind != DcKind::Display)
        return false;
    *data = dc->hookData;
    return true;
}

void SetDisplayDc(HDC hdc, int originX, int originY, const Rect& bounds,
                  const VisibleRegion& region) {
    DeviceContext* dc = LookupDc(hdc);
    if (dc == nullptr || dc->kind != DcKind::Display)
        return;
    dc->originX = originX;
    dc->originY = originY;
    dc->bounds = bounds;
    dc->region = region;
    // Marks the context as up to date with the present generation, so ResolveSurface skips the
    // hook until the next InvalidateDisplayDcs.
    dc->placed = dc->places->generation;
}

// Replaces any earlier clip rather than intersecting with it. Being in device coordinates, it
// moves along when SetDisplayDc changes the origin.
void ClipDisplayDc(HDC hdc, const Rect& clip) {
    DeviceContext* dc = LookupDc(hdc);
    if (dc == nullptr || dc->kind != DcKind::Display)
        return;
    dc->clipped = true;
    dc->clip = clip;
}

bool DeleteDisplayDc(HDC hdc) {
    const DeviceContext* dc = LookupDc(hdc);
    if (dc == nullptr || dc->kind != DcKind::Display)
        return false;
    FreeDc(hdc);
    return true;
}

// Makes every hooked context out of date in one step, without visiting them; each is placed again
// only if it draws.
void InvalidateDisplayDcs() {
    uint32_t& generation = Current().Get<DisplayPlaces>().generation;
    if (++generation == 0)
        generation = 1;  // 0 is no context's: a context never placed is out of date
}

// Takes a copy of the image after checking it: 3 x 2 needs exactly 6 pixels, each below the
// palette's size. Get and ScreenPixels index the palette unchecked and depend on this.
HBITMAP CreateBitmapFromImage(const PaletteImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != size_t(image.width) * image.height)
        return 0;
    for (uint8_t index : image.pixels)
        if (index >= image.palette.size())
            return 0;
    auto bitmap = std::make_unique<BitmapObject>();
    bitmap->image = image;
    return AddObject(Gdi().bitmaps, HandleKind::Bitmap, std::move(bitmap));
}

int LiveDeviceContexts() {
    return Current().handles().CountLive(HandleKind::DeviceContext);
}

int LiveBitmaps() {
    // Makes sure the stock bitmap exists, or subtracting it would give -1 before first use.
    Gdi();
    return Current().handles().CountLive(HandleKind::Bitmap) - 1;  // less the stock 1 x 1
}

HFONT FontHandle(FontId id) {
    return Gdi().fontHandles[int(id)];
}

}  // namespace platform

using namespace platform;

// The given context is only checked for validity; 0 is accepted, and nothing is taken over from
// it. The new context holds the 1 x 1 stock bitmap until another is selected.
HDC CreateCompatibleDC(HDC hdc) {
    if (hdc != 0 && LookupDc(hdc) == nullptr)
        return 0;
    return NewDc(DcKind::Memory);
}

BOOL DeleteDC(HDC hdc) {
    DeviceContext* dc = LookupDc(hdc);
    // Display contexts are refused here and go through DeleteDisplayDc instead.
    if (dc == nullptr || dc->kind != DcKind::Memory)
        return FALSE;
    FreeDc(hdc);
    return TRUE;
}

// Returns the object it replaces, so the caller can select that back later; 0 means nothing
// changed.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    DeviceContext* dc = LookupDc(hdc);
    if (dc == nullptr || object == 0)
        return 0;
    HGDIOBJ previous = 0;
    switch (Current().handles().KindOf(object)) {
        case HandleKind::Bitmap: {
            BitmapObject* bitmap = LookupBitmap(object);
            if (dc->kind != DcKind::Memory || bitmap == nullptr)
                return 0;
            // Must come before the next check, which would refuse the bitmap because it is already
            // marked as selected into this very context.
            if (object == dc->bitmap)
                return object;
            if (!bitmap->stock && bitmap->selectedInto != 0)
                return 0;  // a bitmap lives in one memory context at a time
            // Frees the outgoing bitmap for other contexts, done only after every refusal so that
            // a failed call leaves both bitmaps as they were.
            if (BitmapObject* old = LookupBitmap(dc->bitmap))
                if (!old->stock)
                    old->selectedInto = 0;
            previous = dc->bitmap;
            dc->bitmap = object;
            if (!bitmap->stock)
                bitmap->selectedInto = hdc;
            return previous;
        }
        case HandleKind::Brush:
            previous = dc->brush;
            dc->brush = object;
            return previous;
        case HandleKind::Pen:
            previous = dc->pen;
            dc->pen = object;
            return previous;
        case HandleKind::Font:
            previous = dc->font;
            dc->font = object;
            return previous;
        default:
            return 0;
    }
}

BOOL DeleteObject(HGDIOBJ object) {
    GdiState& gdi = Gdi();
    if (object == 0)
        return FALSE;
    HandleKind kind = Current().handles().KindOf(object);
    // Shared by the three maps whose objects have a stock flag; FontObject has none, so fonts are
    // answered in the switch.
    auto erase = [&](auto& objects) -> BOOL {
        auto it = objects.find(object);
        if (it == objects.end())
            return FALSE;
        // Tested before the selection check, so deleting a stock object reports success even while
        // contexts hold it.
        if (it->second->stock)
            return TRUE;
        // A selected object stays alive, since contexts keep only its handle and would otherwise
        // lose it. The caller has to select something else first.
        if (SelectedAnywhere(object))
            return FALSE;
        Current().handles().Free(object);
        objects.erase(it);
        return TRUE;
    };
    switch (kind) {
        case HandleKind::Bitmap:
            return erase(gdi.bitmaps);
        case HandleKind::Brush:
            return erase(gdi.brushes);
        case HandleKind::Pen:
            return erase(gdi.pens);
        case HandleKind::Font:
            return TRUE;  // the platform's fonts are all stock
        default:
            return FALSE;
    }
}

HGDIOBJ GetStockObject(int16_t index) {
    GdiState& gdi = Gdi();
    if (index < 0 || index > SYSTEM_FONT)
        return 0;
    return gdi.stock[index];
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    return NewBrush(Gdi(), colour, false, false);
}

HPEN CreatePen(int16_t style, int16_t width, COLORREF colour) {
    (void)width;  // every line is one pixel wide
    // Other styles yield 0, because LineTo tells apart only null, dotted and solid.
    if (style != PS_SOLID && style != PS_DOT && style != PS_NULL)
        return 0;
    return NewPen(Gdi(), style, colour, false);
}

HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name) {
    GdiState& gdi = Gdi();
    std::optional<ResourceData> data = FindResource(instance, ResourceType::Bitmap, name);
    if (!data)
        return 0;
    std::string error;
    std::optional<PaletteImage> image = DecodeBmp(data->data, data->size, &error);
    if (!image)
        return 0;
    (void)gdi;
    // The new bitmap belongs to the caller, who frees it with DeleteObject once no context holds
    // it.
    return CreateBitmapFromImage(*image);
}

// TextOut fills its character cells with this colour, and only while the mode is OPAQUE.
COLORREF SetBkColor(HDC hdc, COLORREF colour) {
    DeviceContext* dc = LookupDc(hdc);
    if (dc == nullptr)
        return CLR_INVALID;
    COLORREF old = dc->bkColour;
    dc->bkColour = colour & 0xFFFFFF;
    return old;
}

COLORREF SetTextColor(HDC hdc, COLORREF colour) {
    DeviceContext* dc = LookupDc(hdc);
    if (dc == nullptr)
        return CLR_INVALID;
    COLORREF old = dc->textColour;
    dc->textColour = colour & 0xFFFFFF;
    return old;
}

// A bad context and an unknown mode both give 0 and leave the mode alone.
int16_t SetBkMode(HDC hdc, int16_t mode) {
    DeviceContext* dc = LookupDc(hdc);
    if (dc == nullptr || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    int16_t old = int16_t(dc->bkMode);
    dc->bkMode = mode;
    return old;
}

// Failure is 0, which lies below R2_BLACK and so cannot be mistaken for an old mode. LineTo passes
// the mode on to DrawLine; fills and text do not use it.
int16_t SetROP2(HDC hdc, int16_t mode) {
    DeviceContext* dc = LookupDc(hdc);
    if (dc == nullptr || mode < R2_BLACK || mode > R2_WHITE)
        return 0;
    int16_t old = int16_t(dc->rop2);
    dc->rop2 = mode;
    return old;
}
