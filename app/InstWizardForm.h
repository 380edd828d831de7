// InstWizardForm: the wizard. Its creation reads the settings, shows the
// information text, loads the licence, checks for the data file, detects the
// installed IDEs and lays out four pages (licence agreement, install
// directory, product, progress); leaving the product page runs the
// installation. The handlers ask the questions and show the messages; the
// installation's work and its outcome are app::Installation's.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/app_services.h"
#include "app/installation.h"
#include "app/newer_ide_list.h"
#include "archive/comp_archive_unit.h"
#include "ide/detection.h"
#include "ui/ui.h"

namespace app {

class TfrmMain;

// The messages of the wizard, exactly as the user sees them.
namespace messages {
extern const char* const kLicenseMissing;
extern const char* const kDataFileMissing;
extern const char* const kInvalidDirectory;
extern const char* const kCreateDirectory;
extern const char* const kAreYouSure;
extern const char* const kRegisterPackages;
extern const char* const kInstalled;
extern const char* const kInstallCancelled;
extern const char* const kKylixUnavailable;
extern const char* const kRemoveEarlier;
// How the question about the same library in another directory reads, its
// names and versions left out.
extern const char* const kReplaceElsewhere;
// "Acme Grid 2.4.1 is installed for Delphi 12 Athens in C:\Acme\. Do you want
// to replace it with version 2.4.2?"; a version that is not known is left out.
std::string ReplaceElsewhereQuestion(const std::string& title, const std::string& installed_version,
                                     const std::string& new_version, const std::string& ide,
                                     const std::string& directory);
// Said when the user keeps it and the vendor does not let versions stand side
// by side: the wizard stays on the product page.
std::string KeptElsewhereMessage(const std::string& title, const std::string& ide,
                                 const std::string& directory);
// Leaving the install-directory page when a level of the directory cannot be
// created for lack of rights: names that level.
std::string DirectoryAccessDenied(const std::string& level);
// The failure box of a failed installation: "Archive file UnPack error.",
// and when a file could not be written for lack of rights, the file system's
// own words for that, which name the file.
std::string InstallationFailed(const archive::InstallationError& error);
// The product page's answers to Next on an IDE it cannot install into.
std::string StartIdeFirst(const std::string& ide_caption);
std::string PackageFoldersNotFound(const std::string& ide_caption);
}  // namespace messages

// Why an IDE cannot be installed into; found before anything is changed.
struct ProductRefusal {
  enum class Reason {
    NeverStarted,           // its own key under HKEY_CURRENT_USER is not there yet
    PackageFoldersMissing,  // "[bpl_dir]" cannot be found
  };
  Reason reason;
  std::string message;  // as the product page shows it
  std::string detail;   // for the diagnostic log: the key or folder concerned
};

class Tfrm_wizard : public ui::Form {
 public:
  Tfrm_wizard(ui::Application& application, const AppServices& services, TfrmMain& backdrop);

  // Whether the creation shows the information text. A silent run, in which
  // no window waits for the user, clears it before the creation.
  bool show_information = true;
  // How the engine treats window messages between entries. A run without any
  // window clears the wizard's pause after each entry before the creation,
  // which hands it to the installation.
  archive::MessagePump message_pump = archive::MessagePump::kPauseAfterLine;

  enum class Creation { Completed, EndProgram };
  // The creation sequence. EndProgram: the licence file is missing or cannot be
  // read; the fatal message has been shown and neither window may be shown.
  Creation FormCreate();
  // Why the creation asked the wizard to close; the missing data file counts
  // first, as it is found first.
  enum class CloseCause { None, DataFileMissing, NoIdeFound };

  void Timer1Timer();
  void UpdatePage();
  bool IsValidDirectory(const std::string& name);
  void cb_agreeClick();
  void btn_nextClick();
  void btn_backClick();
  void btnCancelClick();
  void de_install_dirAfterDialog(std::string& Name, bool& Action);
  void btnOverrideDetectionClick();
  void rdbKylixClick();

  // What the creation set up and the handlers change.
  const std::string& InstallDirectoryName() const { return install_dir_name_; }
  bool CloseRequest() const { return close_request_; }
  CloseCause CloseRequestCause() const { return close_cause_; }
  // Whether the creation warned of an open IDE window.
  bool IdeWindowOpen() const { return ide_window_open_; }
  int PageIndex() const { return page_index_; }
  const std::vector<ui::Panel*>& Pages() const { return pages_; }
  // Whether the wizard shows `page`.
  bool OnPage(const ui::Panel& page) const;
  // The installation that the pages prepare and the progress page runs, and
  // how it ended.
  const app::Installation& Installation() const { return installation_; }
  app::Installation& Installation() { return installation_; }
  const archive::InstallLog& InstallLog() const { return installation_.Log(); }
  const archive::CancelFlag& CancelFlag() const { return installation_.CancelFlag(); }
  bool RegisterPackages() const { return installation_.RegisterPackages(); }
  // Whether the user chose to remove the earlier installation for the chosen
  // IDE in the install directory before installing.
  bool RemoveEarlier() const { return installation_.RemovesEarlierFirst(); }
  const ide::DetectionResults& Detection() const { return detection_; }
  // The radio group's product choices in the order of the table of IDEs
  // (Delphi 3 to 6, C++ Builder 3 to 5, Delphi 7, C++ Builder 6).
  static constexpr std::size_t kRadioChoices = 9;
  const std::array<ui::RadioButton*, kRadioChoices>& ProductChoices() const {
    return product_choices_;
  }
  // Whether the page offers an IDE of the table: its radio button is enabled,
  // or the drop-down list holds it.
  bool ProductOffered(std::size_t product) const;
  // Chooses an offered IDE as the user would (a radio button or an item of
  // the drop-down list, which clear each other); false when it is not offered.
  bool ChooseProduct(std::size_t product);
  // The chosen IDE as an index into the table of IDEs.
  std::optional<std::size_t> SelectedProduct() const;
  ide::TargetIde TargetIde() const;
  // Why the IDE of the table at `product` cannot be installed into, or
  // nullopt when it can (or when `product` names none).
  std::optional<ProductRefusal> RefusalOf(std::optional<std::size_t> product) const;

  // Controls, parents before their children.
  ui::Image imgLogo;
  ui::Panel pnlMain;
  ui::Panel pnl_buttons;
  ui::Bevel Bevel1;
  ui::Button btn_back;
  ui::Button btn_next;
  ui::Button btnCancel;
  ui::Panel pnl_agreement;
  ui::RichEdit rtfLicense;
  ui::CheckBox cb_agree;
  ui::Panel pnl_install_dir;
  ui::ShadowLabel lblSelectInstDir;
  ui::DirectoryEdit de_install_dir;
  ui::Panel pnl_product;
  ui::GroupBox GroupBox3;
  ui::RadioButton rdbDelphi3;
  ui::RadioButton rdbDelphi4;
  ui::RadioButton rdbDelphi5;
  ui::RadioButton rdbDelphi6;
  ui::RadioButton rdbBuilder3;
  ui::RadioButton rdbBuilder4;
  ui::RadioButton rdbBuilder5;
  ui::RadioButton rdbKylix;
  ui::RadioButton rdbDelphi7;
  ui::RadioButton rdbBuilder6;
  ui::Button btnOverrideDetection;
  ui::ComboBox cbNewerIdes;  // the IDEs of the BDS family, below the group
  ui::Panel installation_prg_panel;
  ui::Label lbl_inst_progress;
  ui::ProgressBar inst_progress_bar;
  ui::Timer Timer1;

 private:
  void LayOutControls();
  void LayOutProductPage();
  void WireHandlers();
  void ShowInformationFile(const std::string& path);
  void LoadLogo(const std::string& path);
  void NameTheApplication(const std::string& title);
  bool LoadLicense(const std::string& path);
  void CheckForDataFile();
  void DetectIdes();
  void BuildPageList();
  bool LeaveDirectoryPage();
  bool LeaveProductPage();
  void RunInstallation();
  void AskAboutEarlierInstallation();
  bool AskAboutInstallationElsewhere();
  void RemoveInstallationElsewhere(const EntryElsewhere& elsewhere);
  void RemoveEarlierInstallation();
  void NewerIdeChosen();
  std::optional<std::string> ReadDocument(const std::string& path) const;

  const AppServices& services_;
  TfrmMain& backdrop_;
  std::array<ui::RadioButton*, kRadioChoices> product_choices_;
  NewerIdeList newer_ides_;

  std::string windows_dir_;
  std::string system_dir_;
  std::string data_file_path_;
  std::string install_path_;
  std::string install_dir_name_;
  std::string package_description_;
  app::Installation installation_;
  bool close_request_ = false;
  CloseCause close_cause_ = CloseCause::None;
  bool ide_window_open_ = false;
  bool installing_ = false;  // inside RunInstallation
  std::vector<ui::Panel*> pages_;
  int page_index_ = 0;
  ide::DetectionResults detection_;
};

}  // namespace app
