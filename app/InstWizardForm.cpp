/*
 * Runs the installation wizard: it lays out four pages, prepares them from the settings file and
 * the detected IDEs, and carries the user from the licence to the finished installation. The
 * constructor builds and wires the controls; FormCreate must follow, because page changes and
 * product checks index the page list and detection results that it fills. The Next handler checks
 * a page before leaving it and hands the choices to installation_, which does the copying, removal
 * and rollback. RunInstallation then turns the outcome into messages. Button captions and enabled
 * states are part of the control flow, and the close flags set during creation take effect through
 * the timer.
 */
#include "app/InstWizardForm.h"

#include <cstdint>

#include "app/MainUnit.h"
#include "app/frmAdvert.h"
#include "app/install_directory.h"
#include "app/interrupted_runs.h"
#include "app/settings.h"
#include "app/undo_messages.h"
#include "archive/installations.h"
#include "ide/products.h"

namespace app {

namespace messages {
const char* const kLicenseMissing = "Fatal error. Cannot find license file. Sorry, I have to exit.";
const char* const kDataFileMissing = "Installer can't find the installer's data file.";
const char* const kInvalidDirectory = "         Invalid directory name!         ";
const char* const kCreateDirectory = "         Create new directory?         ";
const char* const kAreYouSure = "         Are you sure?         ";
const char* const kRegisterPackages = "Do you want me to try to install the package into the IDE?";
const char* const kInstalled = "The software has been installed! Thank you!";
const char* const kInstallCancelled =
    "The installation was cancelled. The files it had copied have been removed.";
const char* const kKylixUnavailable = "Sorry - not yet available!";
const char* const kRemoveEarlier =
    "The install directory holds an earlier installation. Do you want to remove it before "
    "installing?";
// ReplaceElsewhereQuestion spells this sentence out itself and does not substitute into this text,
// so a change of wording has to be made in both places.
const char* const kReplaceElsewhere =
    "<Title> <version> is installed for <IDE> in <directory>. Do you want to replace it with "
    "version <version>?";

// Either version may be empty and then drops out of the sentence. Title "Lib", installed version
// "1.0", no new version, IDE "Delphi 5" and directory "C:\Lib" give "Lib 1.0 is installed for
// Delphi 5 in C:\Lib. Do you want to replace it with this installation?"
std::string ReplaceElsewhereQuestion(const std::string& title, const std::string& installed_version,
                                     const std::string& new_version, const std::string& ide,
                                     const std::string& directory) {
  const std::string installed = installed_version.empty() ? title : title + " " + installed_version;
  const std::string with = new_version.empty() ? "this installation" : "version " + new_version;
  return installed + " is installed for " + ide + " in " + directory +
         ". Do you want to replace it with " + with + "?";
}

// Shown after the user has answered No to the replacement and the settings do not allow versions
// side by side; the wizard then stays on the product page.
std::string KeptElsewhereMessage(const std::string& title, const std::string& ide,
                                 const std::string& directory) {
  return title + " stays installed for " + ide + " in " + directory +
         ". Only one version can be installed for an IDE: choose another IDE, or let this "
         "installation replace it.";
}

// The caller passes the level that Installation reports as denied, so the text names the folder
// that was refused and not simply what stands in the edit box.
std::string DirectoryAccessDenied(const std::string& level) {
  return "Access is denied: this Windows account may not create the folder \"" + level +
         "\". Choose a folder that it may write to, such as one in your user profile.";
}

// The access explanation is optional and is dereferenced only after the test; when present it
// follows the error text as a paragraph of its own.
std::string InstallationFailed(const archive::InstallationError& error) {
  std::string text = error.what();
  if (error.access_denied()) text += "\n\n" + *error.access_denied();
  return text;
}

std::string StartIdeFirst(const std::string& ide_caption) {
  return ide_caption +
         " has not been started under this Windows account yet, so it has no settings to enter "
         "the library into. Start " +
         ide_caption + " once, close it, and then choose it here again.";
}

std::string PackageFoldersNotFound(const std::string& ide_caption) {
  return "The folder where " + ide_caption +
         " keeps its packages cannot be found: neither the IDE's BDSCOMMONDIR setting nor "
         "Windows' public documents folder names it. Nothing has been installed.";
}
}  // namespace messages

namespace {

// These captions double as state. btn_nextClick recognises the progress page by kInstallCaption,
// and btnCancelClick recognises a finished run by kDoneCaption, so code that sets these buttons
// has to use the constants.
const char* const kNextCaption = "&Next >>";
const char* const kInstallCaption = "&Install";
const char* const kCancelCaption = "&Cancel";
const char* const kDoneCaption = "&Done";

// The logo takes 78 of the 475 units of width, which leaves 397 for pnlMain with the pages and
// buttons.
constexpr int kClientWidth = 475;
constexpr int kClientHeight = 342;
constexpr int kLogoWidth = 78;
constexpr int kButtonPanelHeight = 43;
constexpr int kBevelHeight = 9;

ui::Font TahomaFont(int height, bool bold = false) {
  ui::Font font;
  font.name = "Tahoma";
  font.height = height;
  font.bold = bold;
  font.charset = ui::kRussianCharset;
  return font;
}

// The installation error that leaves the wizard for the toolkit's failure
// box: what it says is messages::InstallationFailed.
class ShownInstallationError : public archive::InstallationError {
 public:
  // The text is composed here because what() is noexcept and returns a bare pointer: the string
  // has to exist already and live as long as the exception does.
  explicit ShownInstallationError(const archive::InstallationError& error)
      : archive::InstallationError(error), text_(messages::InstallationFailed(error)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// The wizard's progress bar as the engine sees it.
class ProgressBarSink : public archive::ProgressSink {
 public:
  // Keeps a reference, so the bar must outlive the sink. The sinks are locals of wizard methods,
  // and the bar is a member of the wizard.
  explicit ProgressBarSink(ui::ProgressBar& bar) : bar_(bar) {}
  void SetPosition(int position) override { bar_.SetPosition(position); }

 private:
  ui::ProgressBar& bar_;
};

}  // namespace

// product_choices_ must keep the order of the first nine entries of ide::kProducts, since its
// positions are used as product indexes: rdbDelphi7 is 7 and rdbBuilder6 is 8. rdbKylix is left
// out because it has no entry there. Settings, detection and the page list wait for FormCreate,
// which can report through its result that the program must end.
Tfrm_wizard::Tfrm_wizard(ui::Application& application, const AppServices& services,
                         TfrmMain& backdrop)
    : ui::Form(application, "frm_wizard"),
      imgLogo(this, "imgLogo"),
      pnlMain(this, "pnlMain"),
      pnl_buttons(&pnlMain, "pnl_buttons"),
      Bevel1(&pnlMain, "Bevel1"),
      btn_back(&pnl_buttons, "btn_back"),
      btn_next(&pnl_buttons, "btn_next"),
      btnCancel(&pnl_buttons, "btnCancel"),
      pnl_agreement(&pnlMain, "pnl_agreement"),
      rtfLicense(&pnl_agreement, "rtfLicense"),
      cb_agree(&pnl_agreement, "cb_agree"),
      pnl_install_dir(&pnlMain, "pnl_install_dir"),
      lblSelectInstDir(&pnl_install_dir, "lblSelectInstDir"),
      de_install_dir(&pnl_install_dir, "de_install_dir"),
      pnl_product(&pnlMain, "pnl_product"),
      GroupBox3(&pnl_product, "GroupBox3"),
      rdbDelphi3(&GroupBox3, "rdbDelphi3"),
      rdbDelphi4(&GroupBox3, "rdbDelphi4"),
      rdbDelphi5(&GroupBox3, "rdbDelphi5"),
      rdbDelphi6(&GroupBox3, "rdbDelphi6"),
      rdbBuilder3(&GroupBox3, "rdbBuilder3"),
      rdbBuilder4(&GroupBox3, "rdbBuilder4"),
      rdbBuilder5(&GroupBox3, "rdbBuilder5"),
      rdbKylix(&GroupBox3, "rdbKylix"),
      rdbDelphi7(&GroupBox3, "rdbDelphi7"),
      rdbBuilder6(&GroupBox3, "rdbBuilder6"),
      btnOverrideDetection(&pnl_product, "btnOverrideDetection"),
      cbNewerIdes(&pnl_product, "cbNewerIdes"),
      installation_prg_panel(&pnlMain, "installation_prg_panel"),
      lbl_inst_progress(&installation_prg_panel, "lbl_inst_progress"),
      inst_progress_bar(&installation_prg_panel, "inst_progress_bar"),
      services_(services),
      backdrop_(backdrop),
      product_choices_{&rdbDelphi3,  &rdbDelphi4,  &rdbDelphi5, &rdbDelphi6, &rdbBuilder3,
                       &rdbBuilder4, &rdbBuilder5, &rdbDelphi7, &rdbBuilder6},
      newer_ides_(cbNewerIdes),
      installation_(services) {
  LayOutControls();
  WireHandlers();
}

// ---- Layout -------------------------------------------------------------------

void Tfrm_wizard::LayOutControls() {
  // Containers get their bounds before their contents, because the positions further down are
  // computed from the client area of pnlMain.
  border = ui::BorderStyle::Dialog;
  system_menu = false;  // no system menu and no title-bar buttons
  position = ui::Position::ScreenCenter;
  client_width = kClientWidth;
  client_height = kClientHeight;
  SetFont(TahomaFont(15));
  SetBounds({0, 0, kClientWidth, kClientHeight});

  imgLogo.resource = "LOGO";
  imgLogo.center = true;
  imgLogo.transparent = true;
  imgLogo.SetBounds({0, 0, kLogoWidth, kClientHeight});
  imgLogo.SetAlign(ui::Align::Left);

  pnlMain.bevel_inner = ui::BevelStyle::Raised;
  pnlMain.bevel_outer = ui::BevelStyle::Lowered;
  pnlMain.SetFont(TahomaFont(15));
  pnlMain.SetBounds({kLogoWidth, 0, kClientWidth - kLogoWidth, kClientHeight});
  pnlMain.SetAlign(ui::Align::Client);
  pnlMain.SetTabOrder(0);

  // The buttons stand at the very bottom, the line just above them.
  const ui::Rect free = pnlMain.ClientRect();
  // Worked from the bottom edge upwards. For a free area that starts at 0 and is 342 high, the
  // buttons begin at 342 - 43 = 299, the line at 299 - 9 = 290, and the pages get the 290 above
  // it.
  const int buttons_top = free.top + free.height - kButtonPanelHeight;
  pnl_buttons.bevel_outer = ui::BevelStyle::None;
  pnl_buttons.SetFont(TahomaFont(13));
  pnl_buttons.SetBounds({free.left, buttons_top, free.width, kButtonPanelHeight});
  pnl_buttons.SetAlign(ui::Align::Bottom);
  // The pages take tab orders 0 to 3 below, so the keyboard reaches the buttons after the contents
  // of the page.
  pnl_buttons.SetTabOrder(4);
  Bevel1.shape = ui::Bevel::Shape::TopLine;
  Bevel1.SetBounds({free.left, buttons_top - kBevelHeight, free.width, kBevelHeight});
  Bevel1.SetAlign(ui::Align::Bottom);

  // Holds a reference to the control, so the loop below changes the form's own buttons. Next
  // starts disabled to match the unticked agreement box.
  struct ButtonDesign {
    ui::Button& button;
    const char* caption;
    ui::Rect bounds;
    bool enabled;
  };
  const ButtonDesign buttons[] = {
      {btn_back, "<< &Back", {82, 9, 95, 25}, false},
      {btn_next, kNextCaption, {183, 9, 95, 25}, false},
      {btnCancel, kCancelCaption, {305, 9, 75, 25}, true},
  };
  int order = 0;
  for (const ButtonDesign& design : buttons) {
    design.button.SetCaption(design.caption);
    design.button.SetFont(TahomaFont(13));
    design.button.SetBounds(design.bounds);
    design.button.SetEnabled(design.enabled);
    design.button.SetTabOrder(order++);
  }

  // Pages: each fills what the buttons leave of pnlMain.
  const ui::Rect page_area{free.left, free.top, free.width,
                           free.height - kButtonPanelHeight - kBevelHeight};
  // Counts afresh: these tab orders are among the children of pnlMain, while the ones above were
  // among the buttons.
  order = 0;
  for (ui::Panel* page :
       {&pnl_agreement, &pnl_install_dir, &pnl_product, &installation_prg_panel}) {
    page->SetFont(TahomaFont(15));
    page->SetBounds(page_area);
    page->SetAlign(ui::Align::Client);
    page->SetTabOrder(order++);
  }

  // Has to come after the loop, which gave this page the larger font of the others.
  pnl_agreement.SetFont(TahomaFont(13));
  rtfLicense.SetFont(TahomaFont(13));
  rtfLicense.read_only = true;
  rtfLicense.vertical_scroll = true;
  rtfLicense.center_paragraphs = true;
  // The system's colours wherever the design names none, so that any colour
  // scheme, high contrast among them, keeps the text readable.
  rtfLicense.SetColor(ui::kColorWindow);
  rtfLicense.SetBounds({0, 0, page_area.width, 243});
  rtfLicense.SetAlign(ui::Align::Top);
  rtfLicense.SetTabOrder(0);
  cb_agree.SetCaption("I accept this agreement");
  cb_agree.SetFont(TahomaFont(13));
  cb_agree.SetBounds({112, 252, 220, 17});
  cb_agree.SetChecked(false);
  cb_agree.SetTabOrder(1);

  lblSelectInstDir.SetCaption("Select installation directory");
  lblSelectInstDir.SetFont(TahomaFont(13, /*bold=*/true));
  lblSelectInstDir.shadow_position = ui::ShadowLabel::ShadowPosition::BottomRight;
  lblSelectInstDir.SetBounds({24, 126, 0, 0});
  de_install_dir.SetFont(TahomaFont(13));
  de_install_dir.SetBounds({24, 147, 253, 21});
  de_install_dir.SetColor(ui::kColorWindow);
  de_install_dir.SetTabOrder(0);

  LayOutProductPage();

  lbl_inst_progress.SetCaption("Installation progress");
  lbl_inst_progress.SetFont(TahomaFont(15));
  lbl_inst_progress.SetBounds({120, 120, 0, 0});
  inst_progress_bar.smooth = true;
  inst_progress_bar.SetBounds({15, 147, 367, 19});
  inst_progress_bar.SetPosition(0);
}

void Tfrm_wizard::LayOutProductPage() {
  GroupBox3.SetCaption("Select product");
  GroupBox3.SetFont(TahomaFont(15));
  GroupBox3.SetBounds({24, 103, 287, 122});
  GroupBox3.SetTabOrder(0);

  struct ChoiceDesign {
    ui::RadioButton& button;
    const char* caption;
    int left, top, tab_order;
    bool enabled;
  };
  // The captions come from the table of IDEs, in its order.
  const auto& products = ide::kProducts;
  // The enabled flags are a starting state that DetectIdes overwrites for the buttons in
  // product_choices_. Kylix is not among them and stays disabled, even after the detection is
  // overridden. Its caption is a literal because the table of IDEs has no entry for it, which is
  // why products[7] follows it directly.
  const ChoiceDesign choices[] = {
      {rdbDelphi3, products[0].caption, 9, 17, 0, true},
      {rdbDelphi4, products[1].caption, 9, 37, 1, true},
      {rdbDelphi5, products[2].caption, 9, 57, 2, true},
      {rdbDelphi6, products[3].caption, 9, 77, 6, true},
      {rdbBuilder3, products[4].caption, 153, 17, 3, false},
      {rdbBuilder4, products[5].caption, 153, 37, 4, false},
      {rdbBuilder5, products[6].caption, 153, 57, 5, false},
      {rdbKylix, "Kylix", 153, 77, 7, false},
      {rdbDelphi7, products[7].caption, 9, 97, 8, false},
      {rdbBuilder6, products[8].caption, 153, 97, 9, false},
  };
  for (const ChoiceDesign& design : choices) {
    design.button.SetCaption(design.caption);
    design.button.SetFont(TahomaFont(15));
    design.button.SetBounds({design.left, design.top, 113, 17});
    design.button.SetTabOrder(design.tab_order);
    design.button.SetEnabled(design.enabled);
  }

  btnOverrideDetection.SetCaption("Override detection");
  btnOverrideDetection.SetFont(TahomaFont(15));
  btnOverrideDetection.SetBounds({176, 232, 135, 25});
  btnOverrideDetection.SetTabOrder(1);

  // Left of the button, hidden while it lists nothing.
  cbNewerIdes.SetFont(TahomaFont(13));
  cbNewerIdes.SetColor(ui::kColorWindow);
  cbNewerIdes.SetBounds({24, 234, 145, 21});
  cbNewerIdes.SetTabOrder(2);
  cbNewerIdes.SetVisible(false);
}

// The handlers capture this, so they are valid only while the form exists and stays at its
// address.
void Tfrm_wizard::WireHandlers() {
  btn_back.on_click = [this] { btn_backClick(); };
  btn_next.on_click = [this] { btn_nextClick(); };
  btnCancel.on_click = [this] { btnCancelClick(); };
  // Alt+F4 and Esc are Cancel by another key: the same question, the same
  // rollback of what the wizard made, the same way out.
  on_close_query = [this] { btnCancelClick(); };
  cb_agree.on_click = [this] { cb_agreeClick(); };
  de_install_dir.on_after_dialog = [this](std::string& name, bool& action) {
    de_install_dirAfterDialog(name, action);
  };
  btnOverrideDetection.on_click = [this] { btnOverrideDetectionClick(); };
  rdbKylix.on_click = [this] { rdbKylixClick(); };
  // One half of keeping a single choice across two kinds of control: a click on a radio button
  // empties the list of newer IDEs, and NewerIdeChosen unticks the buttons in return.
  for (ui::RadioButton* choice : product_choices_) {
    choice->on_click = [this] { newer_ides_.ClearChoice(); };
  }
  cbNewerIdes.on_change = [this] { NewerIdeChosen(); };
  // Once a second the timer looks at the close request, so a request made during creation is acted
  // on about a second after the timer starts.
  Timer1.interval_ms = 1000;
  Timer1.on_timer = [this] { Timer1Timer(); };
  timers.push_back(&Timer1);
}

// ---- Creation -------------------------------------------------------------------

Tfrm_wizard::Creation Tfrm_wizard::FormCreate() {
  // An unusable licence is the one condition that ends the program from here. A missing data file,
  // or no IDE found, leaves creation completed and only requests a close.
  platform::Environment& environment = services_.environment;
  windows_dir_ = environment.WindowsDirectory();
  system_dir_ = environment.SystemDirectory();

  const std::string program_path = environment.ProgramPath();
  const std::string program_dir = ProgramDirectory(program_path);
  const Settings settings = ReadSettings(environment, SettingsFilePath(program_path));
  // The file names in the settings are resolved against the folder of the program, not against the
  // current directory.
  data_file_path_ = SettingPath(program_dir, settings.archive_file);
  const std::string info_path = SettingPath(program_dir, settings.info_file);
  const std::string license_path = SettingPath(program_dir, settings.license_file);
  install_path_ = settings.install_path;
  install_dir_name_ = settings.install_dir;
  if (!settings.logo_file.empty()) LoadLogo(SettingPath(program_dir, settings.logo_file));

  // The information text comes before the licence check, so the user may see it even when the
  // program then ends for want of a licence.
  if (show_information && services_.files.FileExists(info_path)) ShowInformationFile(info_path);

  // A licence that exists but cannot be read is treated like a missing one: nobody gets to the
  // agreement page without a text to agree to.
  if (!services_.files.FileExists(license_path) || !LoadLicense(license_path)) {
    services_.dialogs.Show(platform::DialogKind::Plain, messages::kLicenseMissing,
                           platform::DialogButtons::Ok);
    return Creation::EndProgram;
  }

  if (!settings.app_title.empty()) NameTheApplication(settings.app_title);
  backdrop_.lblTitle.SetCaption(settings.title + " ");
  SetCaption(settings.title);
  package_description_ = settings.title;

  // Done before the first page is shown, as the page handlers use installation_ for directory
  // checks, questions and the run itself. The paths passed here must therefore have been resolved
  // already.
  installation_.Configure({data_file_path_, windows_dir_, system_dir_, package_description_,
                           settings.publisher, settings.version, message_pump,
                           settings.side_by_side});
  // Must run before DetectIdes: it clears the close request and its cause, and in the other order
  // it would wipe out a request made because no IDE was found.
  CheckForDataFile();
  DetectIdes();
  de_install_dir.SetText(DefaultInstallDirectory(windows_dir_, environment.ProgramFilesDirectory(),
                                                 install_path_, install_dir_name_));
  BuildPageList();
  ide_window_open_ = ide::CheckForRunningIde(services_.desktop, services_.dialogs);
  return Creation::Completed;
}

// A document's bytes; nullopt when the file cannot be read.
std::optional<std::string> Tfrm_wizard::ReadDocument(const std::string& path) const {
  try {
    // The bytes are copied with their count, so a zero byte inside the document does not cut it
    // short.
    std::vector<std::uint8_t> bytes = services_.files.LoadFile(path);
    return std::string(bytes.begin(), bytes.end());
  } catch (const platform::FileError&) {
    return std::nullopt;
  }
}

void Tfrm_wizard::ShowInformationFile(const std::string& path) {
  // A file that is there but cannot be read is passed over without a word:
  // the information text is optional.
  TfrmShowAdvert dialog(App());
  std::optional<std::string> document = ReadDocument(path);
  if (!document) return;
  dialog.rtfAd.SetDocument(std::move(*document));
  dialog.ShowModal();
}

// The vendor's name for the installer: the taskbar entry (the application's
// and the backdrop's window) and the caption of plain and failure boxes.
void Tfrm_wizard::NameTheApplication(const std::string& title) {
  App().title = title;
  backdrop_.SetCaption(title);
  App().GetDialogs().SetApplicationTitle(title);
  // The service may be the application's own dialogs object or a separate one. Comparing addresses
  // gives the title to a separate object too, without setting it twice on a shared one.
  if (&services_.dialogs != &App().GetDialogs()) services_.dialogs.SetApplicationTitle(title);
}

// The vendor's picture in place of the wizard's own; one that cannot be read
// leaves the wizard's own.
void Tfrm_wizard::LoadLogo(const std::string& path) {
  try {
    imgLogo.bitmap = services_.files.LoadFile(path);
    // Drawn in the logo's place whatever its size: a picture made for a
    // screen of 144 or 192 DPI (1.5 or 2 times as large) is sharp there.
    imgLogo.bitmap_width = kLogoWidth;
  } catch (const platform::FileError&) {
    // Clears the width together with the bitmap so that no half-set picture remains; the "LOGO"
    // resource named in LayOutControls is untouched.
    imgLogo.bitmap.clear();
    imgLogo.bitmap_width = 0;
  }
}

bool Tfrm_wizard::LoadLicense(const std::string& path) {
  std::optional<std::string> document = ReadDocument(path);
  if (!document) return false;
  rtfLicense.SetDocument(std::move(*document));
  return true;
}

// Does not close the form itself: it leaves a request that Timer1Timer carries out, and the cause
// beside it. Resetting both first makes this the starting point for the checks that follow.
void Tfrm_wizard::CheckForDataFile() {
  close_request_ = false;
  close_cause_ = CloseCause::None;
  if (!services_.files.FileExists(data_file_path_)) {
    services_.dialogs.Show(platform::DialogKind::Information, messages::kDataFileMissing,
                           platform::DialogButtons::Ok);
    close_request_ = true;
    close_cause_ = CloseCause::DataFileMissing;
  }
}

// Fills detection_, which RefusalOf and TargetIde read later. The first nine products are shown as
// radio buttons and the rest in the list of newer IDEs, both addressed by the same product index.
void Tfrm_wizard::DetectIdes() {
  detection_ = ide::DetectInstalledIdes(services_.registry, services_.files,
                                        ide::KnownDocumentFolders(services_.environment));
  const ide::ProductChoices choices = ide::ChoicesFromDetection(detection_);
  std::vector<bool> never_started(ide::kProducts.size());
  // Relies on detection_ being no longer than the table of products, which gives never_started its
  // size.
  for (std::size_t i = 0; i < detection_.size(); ++i)
    never_started[i] = detection_[i].never_started;
  for (std::size_t i = 0; i < product_choices_.size(); ++i) {
    product_choices_[i]->SetEnabled(choices.enabled[i]);
    if (never_started[i]) {
      product_choices_[i]->SetCaption(NeverStartedCaption(ide::kProducts[i].caption));
    }
  }
  newer_ides_.MarkNeverStarted(never_started);
  newer_ides_.Offer(std::vector<bool>(choices.enabled.begin(), choices.enabled.end()));
  // Comes after the enabling above, because ChooseProduct refuses a product that is not on offer.
  if (choices.selected) ChooseProduct(*choices.selected);
  // The question is put only when nothing at all is enabled. Agreeing to cancel requests a close
  // like the missing data file does.
  if (!choices.AnyEnabled() && ide::ConfirmCancelWhenNothingFound(services_.dialogs)) {
    close_request_ = true;
    // The first cause wins: if the data file is missing as well, that stays the recorded reason.
    if (close_cause_ == CloseCause::None) close_cause_ = CloseCause::NoIdeFound;
  }
}

void Tfrm_wizard::BuildPageList() {
  page_index_ = 0;
  // The order is the order of the wizard. The progress page has to stay last, since UpdatePage
  // recognises it by its position and starts the Install caption there.
  pages_ = {&pnl_agreement, &pnl_install_dir, &pnl_product, &installation_prg_panel};
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    ui::Panel& page = *pages_[i];
    page.bevel_inner = ui::BevelStyle::None;
    page.bevel_outer = ui::BevelStyle::None;
    page.SetAlign(ui::Align::Client);
    page.SetVisible(static_cast<int>(i) == page_index_);
  }
  pnlMain.Realign();
}

void Tfrm_wizard::Timer1Timer() {
  // The flag is not cleared, so later ticks ask for the close again for as long as the form stays
  // open.
  if (close_request_) Close();
}

// ---- Pages and buttons -------------------------------------------------------

void Tfrm_wizard::UpdatePage() {
  const int last = static_cast<int>(pages_.size()) - 1;
  // Next keeps its enabled state on the last page. LeaveProductPage has just disabled it, and
  // btn_nextClick reads exactly that as the signal to start the run, so enabling it here would
  // keep the installation from starting.
  if (page_index_ == last) {
    btn_next.SetCaption(kInstallCaption);
  } else {
    btnCancel.SetCaption(kCancelCaption);
    btn_next.SetCaption(kNextCaption);
    // Also right on return to the licence page: the user could only have left it with the box
    // ticked, and unticking it there disables the button again.
    btn_next.SetEnabled(true);
  }
  // With four pages, Back is available on pages 1 and 2. It is off on the progress page, so a
  // started run cannot be left that way.
  btn_back.SetEnabled(page_index_ != 0 && page_index_ != last);
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    pages_[i]->SetVisible(static_cast<int>(i) == page_index_);
  }
}

bool Tfrm_wizard::OnPage(const ui::Panel& page) const {
  // The range test guards the index below, also while the page list is still empty before
  // BuildPageList.
  return page_index_ >= 0 && page_index_ < static_cast<int>(pages_.size()) &&
         pages_[page_index_] == &page;
}

bool Tfrm_wizard::IsValidDirectory(const std::string& name) {
  return IsUsableInstallDirectory(services_.files, name);
}

void Tfrm_wizard::cb_agreeClick() {
  btn_next.SetEnabled(cb_agree.Checked());
  // Focus moves only to an enabled button, that is, when the box was ticked and not when it was
  // cleared.
  if (btn_next.Enabled()) btn_next.SetFocus();
}

void Tfrm_wizard::btn_backClick() {
  // No lower bound is tested: UpdatePage disables Back on page 0, and that keeps the index from
  // going negative.
  --page_index_;
  UpdatePage();
}

void Tfrm_wizard::btn_nextClick() {
  if (OnPage(pnl_install_dir)) {
    // The tidied text is written back first, so the check, the user and the later choice all work
    // with the same directory name.
    de_install_dir.SetText(InstallDirectoryText(de_install_dir.Text()));
    if (!LeaveDirectoryPage()) return;
  }
  if (OnPage(pnl_product) && !LeaveProductPage()) return;
  // Caught before the index is raised: on the last page there is no further page to go to.
  if (btn_next.Caption() == kInstallCaption) return;
  ++page_index_;
  UpdatePage();
  // Leaving the product page starts the run in the same click. LeaveProductPage disables Next, the
  // index goes from 2 to 3, UpdatePage sets the Install caption, and both conditions hold.
  if (btn_next.Caption() == kInstallCaption && !btn_next.Enabled()) RunInstallation();
}

// Whether the install directory may be left: the name is usable and the
// directory is there, or made once the user agreed.
bool Tfrm_wizard::LeaveDirectoryPage() {
  // The question is passed as a callback, so Installation decides whether it needs asking and does
  // the creating itself.
  const DirectoryCheck check = installation_.PrepareDirectory(de_install_dir.Text(), [this] {
    return services_.dialogs.Ask(platform::Question::CreateDirectory, platform::DialogKind::Confirm,
                                 messages::kCreateDirectory,
                                 platform::DialogButtons::OkCancel) == platform::DialogAnswer::Ok;
  });
  if (check == DirectoryCheck::Invalid) {
    services_.dialogs.Show(platform::DialogKind::Error, messages::kInvalidDirectory,
                           platform::DialogButtons::Ok);
  }
  if (check == DirectoryCheck::AccessDenied) {
    services_.dialogs.Show(platform::DialogKind::Error,
                           messages::DirectoryAccessDenied(installation_.DeniedLevel()),
                           platform::DialogButtons::Ok);
  }
  // A result other than Ready that has no box above keeps the user on the page without a further
  // message.
  return check == DirectoryCheck::Ready;
}

// Whether the product page may be left: an IDE that cannot be installed into
// keeps the user there with what to do, before anything is changed; so does
// keeping the same library installed elsewhere for the IDE.
bool Tfrm_wizard::LeaveProductPage() {
  const std::optional<std::size_t> product = SelectedProduct();
  // With no product selected there is no refusal, and the wizard goes on with an empty IDE name.
  if (const std::optional<ProductRefusal> refusal = RefusalOf(product)) {
    services_.dialogs.Show(platform::DialogKind::Information, refusal->message,
                           platform::DialogButtons::Ok);
    return false;
  }
  // Must precede the two questions below, which ask installation_ about the directory and IDE
  // stored here.
  installation_.Choose({de_install_dir.Text(), TargetIde(),
                        product ? ide::kProducts[*product].caption : std::string()});
  // Asked once the IDE is chosen: only an installation for the same IDE is
  // an earlier one; the others in the directory stay beside the new one.
  AskAboutEarlierInstallation();
  // When the earlier installation in this directory is to be removed, the question about other
  // directories is skipped. Otherwise a false answer keeps the user on this page with the buttons
  // still usable.
  if (!installation_.RemovesEarlierFirst() && !AskAboutInstallationElsewhere()) return false;
  inst_progress_bar.SetPosition(0);
  btn_back.SetEnabled(false);
  btn_next.SetEnabled(false);
  return true;
}

// The engine's failure comes back as the installation's outcome and leaves the
// handler again as the installation error, for the toolkit's failure box: the
// wizard stays on the progress page with Cancel. The listener hears the
// outcome once the user has been told, or before that box.
void Tfrm_wizard::RunInstallation() {
  // A second run into the folder, or for the IDE, while the first goes on.
  if (!installation_.HoldRunLocks()) {
    services_.dialogs.Show(platform::DialogKind::Error,
                           AnotherRunMessage(installation_.Choice().directory),
                           platform::DialogButtons::Ok);
    Close();
    return;
  }
  // Set after the locks are held, so the early return above neither releases locks it did not get
  // nor marks a run as going on.
  installing_ = true;
  // The destructor ends the run on each way out, including the throw below. Without it a failed
  // run would keep its locks, and Cancel would go on treating the run as active and leave the
  // created directories in place.
  struct Ended {
    bool& installing;
    app::Installation& installation;
    ~Ended() {
      installing = false;
      installation.ReleaseRunLocks();
    }
  } ended{installing_, installation_};
  // Asked before anything is removed or copied, so the run has its answer before it begins to make
  // changes.
  const bool register_packages =
      services_.dialogs.Ask(platform::Question::RegisterPackages, platform::DialogKind::Confirm,
                            messages::kRegisterPackages,
                            platform::DialogButtons::YesNo) == platform::DialogAnswer::Yes;
  // A run ended from outside (its journal is still there) is undone first.
  if (const std::optional<archive::UndoReport> recovered = installation_.RecoverInterruptedRun()) {
    services_.dialogs.Show(platform::DialogKind::Plain, InterruptedRunMessage(*recovered),
                           platform::DialogButtons::Ok);
  }
  // Both removals come before the new files are installed. Nothing was removed when the user
  // answered on the product page; those answers were only stored.
  if (installation_.RemovesEarlierFirst()) RemoveEarlierInstallation();
  if (const auto& elsewhere = installation_.ReplacesElsewhereFirst()) {
    RemoveInstallationElsewhere(*elsewhere);
  }
  lbl_inst_progress.SetCaption("Installing archive");
  lbl_inst_progress.Repaint();

  ProgressBarSink progress(inst_progress_bar);
  const InstallationOutcome& outcome = installation_.Install(register_packages, progress);
  if (const auto* failed = std::get_if<outcome::Failed>(&outcome)) {
    // The throw skips the announcement at the end of this method, so the listener has to be told
    // here. The caption is still Cancel at this point, as the change to Done lies further down.
    installation_.Announce();
    throw ShownInstallationError(failed->error);
  }
  const auto* installed = std::get_if<outcome::Installed>(&outcome);
  // A cancelled run has no Installed outcome, so the pointer is tested first. A missing entry in
  // the list of programs is reported but does not turn the installation into a failure.
  if (installed != nullptr && installed->not_entered) {
    services_.dialogs.Show(platform::DialogKind::Error,
                           "The library was installed, but it cannot be entered in the list of "
                           "installed programs, so it cannot be removed from there: " +
                               *installed->not_entered,
                           platform::DialogButtons::Ok);
  }

  // From here on btnCancelClick closes without asking. This also applies to a cancelled run, which
  // has nothing left to cancel.
  btnCancel.SetCaption(kDoneCaption);
  // A run that the user cancelled has undone its changes: say so rather than
  // claim an installation, and name what the rollback could not undo. The
  // wizard's pending close then takes effect.
  std::string message = messages::kInstalled;
  if (const auto* cancelled = std::get_if<outcome::Cancelled>(&outcome)) {
    message = cancelled->rollback.Complete() ? messages::kInstallCancelled
                                             : CancelledMessage(cancelled->rollback);
    // btnCancelClick left these directories alone because the run was still using them; they can
    // go now that the rollback is over.
    installation_.RemoveCreatedDirectories();
  }
  services_.dialogs.Tell(platform::Notice::Completion, platform::DialogKind::Plain, message,
                         platform::DialogButtons::Ok);
  installation_.Announce();
}

// ---- Earlier installations ---------------------------------------------------------

void Tfrm_wizard::AskAboutEarlierInstallation() {
  // Clears the answer from a previous attempt, since the user may have gone back and picked
  // another directory or IDE.
  installation_.RemoveEarlierFirst(false);
  if (!installation_.HoldsEarlier()) return;
  installation_.RemoveEarlierFirst(
      services_.dialogs.Ask(platform::Question::RemoveEarlier, platform::DialogKind::Confirm,
                            messages::kRemoveEarlier,
                            platform::DialogButtons::YesNo) == platform::DialogAnswer::Yes);
}

// The same library for the same IDE in another directory: replaced (Yes),
// or kept beside this one when the vendor allows it. Whether to go on.
bool Tfrm_wizard::AskAboutInstallationElsewhere() {
  // Forgets an earlier Yes for the same reason, so that an installation agreed on for another
  // choice is not removed.
  installation_.ReplaceElsewhereFirst(std::nullopt);
  const std::optional<EntryElsewhere> elsewhere = installation_.HeldElsewhere();
  if (!elsewhere) return true;
  const InstallationSettings& settings = installation_.Settings();
  // Without a caption the identity derived from the target stands in, so the question still names
  // an IDE.
  const std::string ide = installation_.Choice().ide_name.empty()
                              ? archive::IdeIdentity(installation_.Choice().target)
                              : installation_.Choice().ide_name;
  if (services_.dialogs.Ask(
          platform::Question::ReplaceElsewhere, platform::DialogKind::Confirm,
          messages::ReplaceElsewhereQuestion(settings.package_description, elsewhere->version,
                                             settings.version, ide, elsewhere->install_dir),
          platform::DialogButtons::YesNo) == platform::DialogAnswer::Yes) {
    // Stores which installation to replace; RunInstallation removes it later, once the run holds
    // its locks.
    installation_.ReplaceElsewhereFirst(elsewhere);
    return true;
  }
  // No with side-by-side allowed goes on and tells Installation which installation it will stand
  // beside. Without that permission, No ends in the message below and the user stays on the
  // product page.
  if (settings.side_by_side) {
    installation_.InstallBeside(*elsewhere);
    return true;
  }
  services_.dialogs.Show(
      platform::DialogKind::Information,
      messages::KeptElsewhereMessage(settings.package_description, ide, elsewhere->install_dir),
      platform::DialogButtons::Ok);
  return false;
}

void Tfrm_wizard::RemoveInstallationElsewhere(const EntryElsewhere& elsewhere) {
  lbl_inst_progress.SetCaption("Removing the earlier installation");
  lbl_inst_progress.Repaint();
  ProgressBarSink progress(inst_progress_bar);
  const archive::UndoReport report = installation_.RemoveElsewhere(elsewhere, progress);
  // An incomplete removal is reported but does not stop the run: the installation goes on after
  // the box is closed.
  if (!report.Complete()) {
    services_.dialogs.Show(platform::DialogKind::Information, EarlierInstallationMessage(report),
                           platform::DialogButtons::Ok);
  }
  // The removal has used the same bar, so it goes back to the start for the next stage.
  inst_progress_bar.SetPosition(0);
}

// Works on the chosen directory itself, while RemoveInstallationElsewhere is given the entry for
// another one. Leftovers are reported here too, and the run continues.
void Tfrm_wizard::RemoveEarlierInstallation() {
  lbl_inst_progress.SetCaption("Removing the earlier installation");
  lbl_inst_progress.Repaint();
  ProgressBarSink progress(inst_progress_bar);
  const archive::UndoReport report = installation_.RemoveEarlier(progress);
  if (!report.Complete()) {
    services_.dialogs.Show(platform::DialogKind::Information, EarlierInstallationMessage(report),
                           platform::DialogButtons::Ok);
  }
  inst_progress_bar.SetPosition(0);
}

void Tfrm_wizard::btnCancelClick() {
  // The caption tells a finished run from one that can still be cancelled; this handler also
  // serves the close query, so closing the window by key follows the same rule.
  if (btnCancel.Caption() == kDoneCaption) {
    Close();
    return;
  }
  if (services_.dialogs.Ask(platform::Question::ConfirmCancel, platform::DialogKind::Confirm,
                            messages::kAreYouSure,
                            platform::DialogButtons::OkCancel) == platform::DialogAnswer::Ok) {
    // Tells Installation first, so that a run in progress learns of the cancel before the form is
    // asked to close.
    installation_.Cancel();
    // The directories that the wizard created and that nothing has been put
    // into go with a cancel. A run in progress stops at its next line, and
    // then removes them itself once its rollback has taken out what it wrote.
    if (!installing_) installation_.RemoveCreatedDirectories();
    Close();
  }
}

void Tfrm_wizard::de_install_dirAfterDialog(std::string& Name, bool& Action) {
  // Appends the product's own folder to the picked one: "D:\Tools" with the folder name "Lib"
  // becomes "D:\Tools\Lib\". When Action is false the name stays as it was.
  if (Action) Name = Name + "\\" + install_dir_name_ + "\\";
}

// ---- Product choice ------------------------------------------------------------

void Tfrm_wizard::btnOverrideDetectionClick() {
  // Lifts the limits of detection on what can be picked, but not the checks made on leaving the
  // page: RefusalOf still turns away an IDE that was never started or lacks its package folders.
  for (ui::RadioButton* choice : product_choices_) choice->SetEnabled(true);
  newer_ides_.Offer(std::vector<bool>(ide::kProducts.size(), true));
}

void Tfrm_wizard::NewerIdeChosen() {
  // A change that leaves the list without a choice must not touch the radio buttons, or emptying
  // the list could also untick the button that the user had just picked.
  if (!newer_ides_.Chosen()) return;
  for (ui::RadioButton* choice : product_choices_) choice->SetChecked(false);
}

bool Tfrm_wizard::ProductOffered(std::size_t product) const {
  // The product index decides which control is asked: 0 to 8 are the radio buttons, and 9 upwards
  // belong to the list of newer IDEs.
  if (product < product_choices_.size()) return product_choices_[product]->Enabled();
  return newer_ides_.Listed(product);
}

// Selects a product from code under the same limits as the user has. A product that is not on
// offer gives false and leaves the present choice as it is.
bool Tfrm_wizard::ChooseProduct(std::size_t product) {
  if (product < product_choices_.size()) {
    if (!product_choices_[product]->Enabled()) return false;
    product_choices_[product]->SetChecked(true);
    newer_ides_.ClearChoice();
    return true;
  }
  // The buttons are unticked only after the list has accepted the product, so a refusal does not
  // lose the earlier choice.
  if (!newer_ides_.Choose(product)) return false;
  for (ui::RadioButton* choice : product_choices_) choice->SetChecked(false);
  return true;
}

void Tfrm_wizard::rdbKylixClick() {
  services_.dialogs.Show(platform::DialogKind::Plain, messages::kKylixUnavailable,
                         platform::DialogButtons::Ok);
}

// Returns an index into ide::kProducts from either kind of control, or nullopt when nothing is
// chosen. The radio buttons are asked first, so a ticked one takes precedence over the list.
std::optional<std::size_t> Tfrm_wizard::SelectedProduct() const {
  for (std::size_t i = 0; i < product_choices_.size(); ++i) {
    if (product_choices_[i]->Checked()) return i;
  }
  return newer_ides_.Chosen();
}

ide::TargetIde Tfrm_wizard::TargetIde() const {
  return ide::TargetIdeOf(SelectedProduct(), detection_);
}

// Needs the results of DetectIdes, which are indexed by product. An IDE that must be started first
// is reported ahead of missing package folders, so the user gets one instruction at a time.
std::optional<ProductRefusal> Tfrm_wizard::RefusalOf(std::optional<std::size_t> product) const {
  if (!product || *product >= ide::kProducts.size()) return std::nullopt;
  const ide::Product& ide = ide::kProducts[*product];
  const ide::DetectionResult& found = detection_[*product];
  if (ide::NeedsFirstStart(*product, found)) {
    // The last field names the registry key concerned. No separator is put between the hive and
    // root_key, so root_key has to bring its own leading backslash.
    return ProductRefusal{ProductRefusal::Reason::NeverStarted,
                          messages::StartIdeFirst(ide.caption),
                          std::string("HKEY_CURRENT_USER") + ide.root_key};
  }
  if (ide::PackageFoldersMissing(ide, found.package_folders)) {
    // The last field quotes the package folder setting as it was found, so an empty one shows up
    // as an empty pair of quotes.
    return ProductRefusal{ProductRefusal::Reason::PackageFoldersMissing,
                          messages::PackageFoldersNotFound(ide.caption),
                          "[bpl_dir] \"" + found.package_folders.bpl_dir + "\""};
  }
  return std::nullopt;
}

}  // namespace app
