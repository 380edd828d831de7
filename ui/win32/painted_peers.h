// Peers of the controls that paint themselves in a window class of ours: a
// plain container, a panel with its bevels, a bevel line or box, an image.
// Internal to the Win32 backend.
#pragma once

#include "ui/win32/window_peer.h"

namespace ui::win32 {

// Fills its whole client area in WM_PAINT (nothing is erased first).
class PaintedPeer : public WindowPeer {
 public:
  using WindowPeer::WindowPeer;

 protected:
  virtual void Paint(HDC dc, const RECT& area);
  bool RedrawnOnEveryChange() const override { return true; }
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
};

// A control that only holds others, on its background colour.
class ContainerPeer : public PaintedPeer {
 public:
  using PaintedPeer::PaintedPeer;

 protected:
  CreateArgs Describe() override;
};

class PanelPeer : public ContainerPeer {
 public:
  PanelPeer(Panel& panel, Win32Backend& backend, int id)
      : ContainerPeer(panel, backend, id), panel_(panel) {}

 protected:
  void Paint(HDC dc, const RECT& area) override;

 private:
  Panel& panel_;
};

class BevelPeer : public PaintedPeer {
 public:
  BevelPeer(Bevel& bevel, Win32Backend& backend, int id)
      : PaintedPeer(bevel, backend, id), bevel_(bevel) {}

 protected:
  CreateArgs Describe() override;
  void Paint(HDC dc, const RECT& area) override;

 private:
  Bevel& bevel_;
};

// Shows a bitmap resource of the backend's module (a variant drawn for the
// monitor's DPI where there is one, else the 96-DPI one scaled) or a .bmp file.
class ImagePeer : public PaintedPeer {
 public:
  ImagePeer(Image& image, Win32Backend& backend, int id)
      : PaintedPeer(image, backend, id), image_(image) {}

 protected:
  CreateArgs Describe() override;
  void Paint(HDC dc, const RECT& area) override;
  void ForgetScaledState() override;
  bool InheritsBackground() const override { return image_.transparent; }

 private:
  HBITMAP LoadBitmap(bool& dpi_specific);

  Image& image_;
  UniqueBitmap bitmap_;
  bool bitmap_dpi_specific_ = false;
  bool bitmap_loaded_ = false;
};

}  // namespace ui::win32
