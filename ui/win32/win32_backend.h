// The Win32 backend of the form toolkit: realises a form and its controls as
// real windows, mirrors their state onto those windows and turns what the user
// does back into the controls' own events. Layout is designed at 96 DPI and
// scaled to the DPI of the monitor that shows the form (the program declares
// itself aware of the DPI per monitor), again when the form moves to another.
#pragma once

#include <windows.h>

#include <vector>

#include "ui/ui.h"

namespace ui::win32 {

class Win32Backend : public Backend {
 public:
  // module: where Image controls find their bitmap resources (null: the program).
  explicit Win32Backend(HINSTANCE module = nullptr);
  ~Win32Backend() override;
  Win32Backend(const Win32Backend&) = delete;
  Win32Backend& operator=(const Win32Backend&) = delete;

  ModalResult ShowModal(Form& form) override;
  void Show(Form& form) override;
  void Close(Form& form) override;
  void RunMessageLoop(Form& main_form) override;
  void ProcessMessages() override;

  // Creates the windows of form and its controls, hidden, unless it has them.
  void Realise(Form& form);
  // The window that mirrors control (for a directory edit: its edit box); null
  // before its form is realised.
  static HWND WindowOf(const Control& control);
  // The browse button beside a directory edit's box; null before realisation.
  static HWND BrowseButtonOf(const DirectoryEdit& edit);
  // The dialog ID that the control's window carries (0 before realisation).
  static int IdOf(const Control& control);

  // The system's DPI. A form is laid out for the DPI of the monitor that
  // shows it, which differs only on systems with a DPI per monitor.
  int Dpi() const { return dpi_; }
  // A length of the 96-DPI layout in pixels at the system's DPI.
  int Scale(int value) const { return MulDiv(value, dpi_, 96); }
  HINSTANCE Module() const { return module_; }
  // The program's own hidden top-level window, titled with the application's
  // title: the first of the program's windows, made before any form.
  HWND ApplicationWindow() const { return application_window_; }

  // Routes one message: keyboard navigation within our forms, then the window.
  static void Dispatch(MSG& message);

 private:
  // Waits for and handles messages until done() holds; false when WM_QUIT came.
  template <typename Done>
  bool Pump(Done done);
  void CenterOnScreen(Form& form, HWND window);

  void UpdateApplicationTitle(const Form& form);

  HINSTANCE module_;
  HWND application_window_ = nullptr;
  int dpi_ = 96;
  Form* main_form_ = nullptr;
  std::vector<Form*> modal_;  // the forms whose modal loops run, innermost last
};

}  // namespace ui::win32
