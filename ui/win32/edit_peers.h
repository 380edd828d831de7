// Peers of the edit controls: a rich edit that shows the document it holds,
// and a directory edit (an edit box with a browse button over its right end).
// Internal to the Win32 backend.
#pragma once

#include "ui/win32/window_peer.h"

namespace ui::win32 {

class RichEditPeer : public WindowPeer {
 public:
  RichEditPeer(RichEdit& edit, Win32Backend& backend, int id)
      : WindowPeer(edit, backend, id), edit_(edit) {}

 protected:
  CreateArgs Describe() override;
  void AfterCreate(HWND parent) override;
  void PushCaption() override {}  // its window text is the document
  void PushOwnState() override;

 private:
  // Streams the document in when it differs from the one shown, or high
  // contrast came or went since (it shows the document in the scheme's colours).
  void StreamDocument();

  RichEdit& edit_;
  std::string streamed_;
  bool streamed_once_ = false;
  bool streamed_high_contrast_ = false;
};

// The browse button's accessible name and mnemonic.
inline constexpr const wchar_t* kBrowseName = L"&Browse\u2026";

class DirectoryEditPeer : public WindowPeer {
 public:
  DirectoryEditPeer(DirectoryEdit& edit, Win32Backend& backend, int id)
      : WindowPeer(edit, backend, id), edit_(edit) {}
  ~DirectoryEditPeer() override;

  int IdsTaken() const override { return 2; }  // the box's and the browse button's
  HWND BrowseButton() const { return browse_; }

 protected:
  CreateArgs Describe() override;
  void AfterCreate(HWND parent) override;
  HWND Companion() const override { return browse_; }
  void Placed(const RECT& rect) override;
  bool OnReflected(UINT message, WPARAM wparam, LPARAM lparam, HWND from, WindowPeer& parent,
                   LRESULT& result) override;
  void OnCommand(WORD code, HWND from) override;
  void OnWindowGone() override;

 private:
  // Shows the folder dialog and hands its outcome to the control.
  void Browse();
  void DestroyBrowseButton();
  void DrawBrowseButton(const DRAWITEMSTRUCT& item);

  DirectoryEdit& edit_;
  HWND browse_ = nullptr;
};

}  // namespace ui::win32
