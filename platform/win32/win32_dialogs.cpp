/*
 * Builds a message box from two lookups, one for caption and icon and one for the buttons, and
 * translates the button pressed into a DialogAnswer.
 */
#include "platform/win32/win32_dialogs.h"

#include "platform/win32/windows_api.h"

namespace platform {

namespace {

struct BoxStyle {
  const char* caption;
  UINT icon;
};

BoxStyle StyleOf(DialogKind kind, const char* application_title) {
  switch (kind) {
    case DialogKind::Plain:
      return {application_title, 0};
    case DialogKind::Error:
      return {"Error", MB_ICONERROR};
    case DialogKind::Information:
      return {"Information", MB_ICONINFORMATION};
    case DialogKind::Confirm:
      return {"Confirm", MB_ICONQUESTION};
    case DialogKind::Failure:
      return {application_title, MB_ICONERROR};
  }
  // Reached only by a value outside the cases above, which is shown like Plain.
  return {application_title, 0};
}

UINT ButtonsOf(DialogButtons buttons) {
  switch (buttons) {
    case DialogButtons::Ok:
      return MB_OK;
    case DialogButtons::OkCancel:
      return MB_OKCANCEL;
    case DialogButtons::YesNo:
      return MB_YESNO;
  }
  return MB_OK;
}

}  // namespace

DialogAnswer Win32Dialogs::Show(DialogKind kind, const std::string& text, DialogButtons buttons) {
  const BoxStyle style = StyleOf(kind, ApplicationTitle().c_str());
  // Blocks until the box is answered. Icon and buttons occupy separate bits, so they can be
  // combined: MB_ICONERROR (0x10) with MB_YESNO (0x04) gives 0x14. Without an active window the
  // box has no owner.
  switch (MessageBoxA(GetActiveWindow(), text.c_str(), style.caption,
                      style.icon | ButtonsOf(buttons))) {
    case IDOK:
      return DialogAnswer::Ok;
    case IDCANCEL:
      return DialogAnswer::Cancel;
    case IDYES:
      return DialogAnswer::Yes;
    case IDNO:
      return DialogAnswer::No;
    default:
      return DialogAnswer::Closed;
  }
}

}  // namespace platform
