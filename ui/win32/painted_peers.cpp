// Painting of the controls that draw themselves.
#include "ui/win32/painted_peers.h"

#include <cstring>
#include <vector>

namespace ui::win32 {
namespace {

// Draws width nested frames, top and left in one colour, bottom and right in
// the other, and leaves rect inside them.
void Frame3D(HDC dc, RECT& rect, COLORREF top_left, COLORREF bottom_right, int width) {
  for (int i = 0; i < width; ++i) {
    // Under two pixels either way there is no room for opposite edges, so the remaining frames are
    // dropped.
    if (rect.right - rect.left < 2 || rect.bottom - rect.top < 2) return;
    UniqueBrush light(CreateSolidBrush(top_left));
    UniqueBrush dark(CreateSolidBrush(bottom_right));
    // The top and left strips stop one pixel short, which leaves the top-right and bottom-left
    // corners to the bottom_right colour. In a 10 by 10 rect at the origin, top covers x 0 to 8
    // and right covers x 9.
    RECT top{rect.left, rect.top, rect.right - 1, rect.top + 1};
    RECT left{rect.left, rect.top, rect.left + 1, rect.bottom - 1};
    RECT bottom{rect.left, rect.bottom - 1, rect.right, rect.bottom};
    RECT right{rect.right - 1, rect.top, rect.right, rect.bottom};
    FillRect(dc, &top, light.Get());
    FillRect(dc, &left, light.Get());
    FillRect(dc, &bottom, dark.Get());
    FillRect(dc, &right, dark.Get());
    InflateRect(&rect, -1, -1);
  }
}

void FillColor(HDC dc, const RECT& rect, COLORREF color) {
  UniqueBrush brush(CreateSolidBrush(color));
  FillRect(dc, &rect, brush.Get());
}

// TransparentBlt, from msimg32 (which is not one of the DLLs that Windows
// always loads from its own directory, so it is not imported).
using TransparentBltFn = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, UINT);
TransparentBltFn TransparentBlitter() {
  // Looked up on the first call only, and a failure is remembered too. The library is not freed
  // here, since the pointer is used for as long as the process runs. Callers must expect null.
  static TransparentBltFn blit = [] {
    HMODULE library = LoadSystemLibrary("msimg32.dll");
    return library != nullptr ? reinterpret_cast<TransparentBltFn>(reinterpret_cast<void*>(
                                    GetProcAddress(library, "TransparentBlt")))
                              : nullptr;
  }();
  return blit;
}

// A child window of a class of ours, titled with the control's caption.
CreateArgs OwnClassArgs(const char* class_name, const Control& control) {
  // The style is left at its default for the caller to fill in.
  CreateArgs args;
  args.window_class = RegisterPeerClass(class_name);
  args.text = control.Caption();
  args.own_class = true;
  return args;
}

}  // namespace

// ---- Painted ------------------------------------------------------------------

void PaintedPeer::Paint(HDC dc, const RECT& area) { FillRect(dc, &area, BackgroundBrush()); }

bool PaintedPeer::OnMessage(UINT message, WPARAM wparam, LPARAM, LRESULT& result) {
  RECT client;
  switch (message) {
    case WM_ERASEBKGND:
      result = 1;  // painted whole in WM_PAINT
      return true;
    case WM_PAINT: {
      // BeginPaint also marks the window as painted; without it Windows would keep sending
      // WM_PAINT. Paint gets the whole client area, and the device context clips it to the part
      // that needs drawing.
      PaintDc dc(window_);
      GetClientRect(window_, &client);
      Paint(dc.Get(), client);
      result = 0;
      return true;
    }
    // The sender supplies the device context in wparam, so there is no BeginPaint and nothing to
    // release.
    case WM_PRINTCLIENT:
      GetClientRect(window_, &client);
      Paint(reinterpret_cast<HDC>(wparam), client);
      result = 0;
      return true;
    default:
      return false;
  }
}

// ---- Container and panel ------------------------------------------------------

CreateArgs ContainerPeer::Describe() {
  CreateArgs args = OwnClassArgs("KvlPanel", control_);
  // Clipping keeps the background fill off the child windows, and WS_EX_CONTROLPARENT lets Tab
  // reach the controls inside.
  args.style = WS_CLIPCHILDREN;
  args.ex_style = WS_EX_CONTROLPARENT;
  return args;
}

void PanelPeer::Paint(HDC dc, const RECT& area) {
  FillRect(dc, &area, BackgroundBrush());
  RECT rect = area;
  COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  COLORREF dark = GetSysColor(COLOR_BTNSHADOW);
  // Frame3D shrinks rect, so the second call draws inside the first. With a bevel_width of 2, a
  // 100 by 50 panel has 96 by 46 left after the outer bevel and 92 by 42 after the inner. A style
  // that is neither raised nor lowered draws nothing and takes no room.
  auto frame = [&](BevelStyle style) {
    if (style == BevelStyle::Raised) Frame3D(dc, rect, light, dark, panel_.bevel_width);
    if (style == BevelStyle::Lowered) Frame3D(dc, rect, dark, light, panel_.bevel_width);
  };
  frame(panel_.bevel_outer);
  frame(panel_.bevel_inner);
}

// ---- Bevel --------------------------------------------------------------------

CreateArgs BevelPeer::Describe() { return OwnClassArgs("KvlBevel", control_); }

void BevelPeer::Paint(HDC dc, const RECT& area) {
  WindowPeer* parent_peer = FromWindow(GetParent(window_));
  FillColor(dc, area,
            parent_peer != nullptr ? parent_peer->BackgroundColor() : GetSysColor(COLOR_BTNFACE));
  COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  COLORREF dark = GetSysColor(COLOR_BTNSHADOW);
  // A dark row above a light one looks like a groove cut along the top edge. Any other shape
  // becomes a sunken box one pixel wide.
  if (bevel_.shape == Bevel::Shape::TopLine) {
    FillColor(dc, RECT{area.left, area.top, area.right, area.top + 1}, dark);
    FillColor(dc, RECT{area.left, area.top + 1, area.right, area.top + 2}, light);
  } else {
    RECT rect = area;
    Frame3D(dc, rect, dark, light, 1);
  }
}

// ---- Image --------------------------------------------------------------------

CreateArgs ImagePeer::Describe() { return OwnClassArgs("KvlImage", control_); }

void ImagePeer::ForgetScaledState() {
  // The next Paint loads again, since another DPI may have a bitmap of its own.
  bitmap_.Reset();
  bitmap_loaded_ = false;
}

namespace {

// A bitmap from a BMP file's bytes, checked against their length; null for
// bytes that are no bitmap Windows draws.
HBITMAP BitmapFromFileBytes(const std::vector<std::uint8_t>& file) {
  if (file.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) || file[0] != 'B' ||
      file[1] != 'M')
    return nullptr;
  // The headers are copied out because the bytes in the file need not be aligned for these
  // structures.
  BITMAPFILEHEADER head;
  std::memcpy(&head, file.data(), sizeof head);
  BITMAPINFOHEADER info;
  std::memcpy(&info, file.data() + sizeof head, sizeof info);
  // A negative biHeight marks rows stored top down; only the number of rows matters here. It is
  // widened before the sign changes because the lowest 32-bit value has no positive counterpart.
  const long long height =
      info.biHeight < 0 ? -static_cast<long long>(info.biHeight) : info.biHeight;
  // Rows are padded to whole 32-bit units: 10 pixels of 24 bits are 240 bits, which round up to 8
  // units, or 32 bytes.
  const long long stride = (static_cast<long long>(info.biWidth) * info.biBitCount + 31) / 32 * 4;
  if (info.biWidth <= 0 || height == 0 || info.biCompression != BI_RGB ||
      head.bfOffBits >= file.size() ||
      stride * height > static_cast<long long>(file.size() - head.bfOffBits))
    return nullptr;
  // The header and the colour table that follows it, copied to aligned memory.
  const std::size_t described_size = head.bfOffBits - sizeof head;
  // Must come before described_size is used: a pixel offset smaller than the file header makes
  // that subtraction wrap round, and one inside the info header leaves it incomplete.
  if (head.bfOffBits < sizeof head + sizeof info) return nullptr;
  // Rounded up to whole DWORDs. Pixels at offset 1078 leave 1064 bytes after the 14-byte file
  // header, which take 266 DWORDs.
  std::vector<DWORD> described((described_size + sizeof(DWORD) - 1) / sizeof(DWORD));
  std::memcpy(described.data(), file.data() + sizeof head, described_size);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(described.data()),
                                    DIB_RGB_COLORS, &bits, nullptr, 0);
  // The section owns the memory at bits and lays out its rows as the file does, so a single copy
  // fills it.
  if (bitmap != nullptr)
    std::memcpy(bits, file.data() + head.bfOffBits, static_cast<std::size_t>(stride * height));
  return bitmap;
}

}  // namespace

// Tries the control's own bytes first, then a file, then the module's resources. The caller owns
// the bitmap returned. dpi_specific becomes true only for a resource drawn for the current DPI,
// which Paint must not scale again.
HBITMAP ImagePeer::LoadBitmap(bool& dpi_specific) {
  dpi_specific = false;
  if (!image_.bitmap.empty()) return BitmapFromFileBytes(image_.bitmap);
  const std::string& name = image_.resource;
  if (name.empty()) return nullptr;
  // The name must be longer than the extension, and case is ignored.
  auto ends_with_bmp = name.size() > 4 && _stricmp(name.c_str() + name.size() - 4, ".bmp") == 0;
  if (ends_with_bmp) {
    return static_cast<HBITMAP>(LoadImageA(nullptr, name.c_str(), IMAGE_BITMAP, 0, 0,
                                           LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  }
  // A bitmap drawn for this DPI stays sharp; otherwise the 96-DPI one is scaled.
  if (Dpi() != 96) {
    // At 144 DPI a resource named "logo" is first looked for as "logo_144".
    std::string variant = name + "_" + std::to_string(Dpi());
    if (HANDLE found = LoadImageA(backend_.Module(), variant.c_str(), IMAGE_BITMAP, 0, 0,
                                  LR_CREATEDIBSECTION)) {
      dpi_specific = true;
      return static_cast<HBITMAP>(found);
    }
  }
  return static_cast<HBITMAP>(
      LoadImageA(backend_.Module(), name.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

void ImagePeer::Paint(HDC dc, const RECT& area) {
  FillRect(dc, &area, BackgroundBrush());
  if (!bitmap_loaded_) {
    bitmap_.Reset(LoadBitmap(bitmap_dpi_specific_));
    // Set even when loading failed, so that a missing bitmap is not looked for at every paint.
    bitmap_loaded_ = true;
  }
  if (!bitmap_) return;
  BITMAP info{};
  GetObjectA(bitmap_.Get(), sizeof info, &info);
  int width = bitmap_dpi_specific_ ? info.bmWidth : Scale(info.bmWidth);
  int height = bitmap_dpi_specific_ ? info.bmHeight : Scale(info.bmHeight);
  // A width given with embedded bytes replaces the bitmap's own, and the height follows in
  // proportion. For a 200 by 100 bitmap and a scaled width of 75, MulDiv rounds 37.5 up to 38.
  if (!image_.bitmap.empty() && image_.bitmap_width > 0 && info.bmWidth > 0) {
    width = Scale(image_.bitmap_width);
    height = MulDiv(width, info.bmHeight, info.bmWidth);
  }
  int x = area.left, y = area.top;
  if (image_.center) {
    // An image larger than the area gets a negative offset, so it is cropped about equally on both
    // sides.
    x += (area.right - area.left - width) / 2;
    y += (area.bottom - area.top - height) / 2;
  }
  // Its destructor puts the old bitmap back, which leaves bitmap_ free to be selected at the next
  // paint; a bitmap can be in only one device context at a time.
  MemoryDc memory(dc);
  memory.Select(bitmap_.Get());
  if (TransparentBltFn blit = TransparentBlitter(); image_.transparent && blit != nullptr) {
    // As the toolkit has always done: the bottom-left pixel's colour is see-through.
    COLORREF key = GetPixel(memory.Get(), 0, info.bmHeight - 1);
    blit(dc, x, y, width, height, memory.Get(), 0, 0, info.bmWidth, info.bmHeight, key);
  } else {
    // Also the way out for a transparent image when TransparentBlt could not be found; it is then
    // drawn opaque.
    SetStretchBltMode(dc, HALFTONE);
    StretchBlt(dc, x, y, width, height, memory.Get(), 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  }
}

}  // namespace ui::win32
