// AppWorld: the installer's windows on the in-process platform, with a
// settings folder laid out as a vendor ships it and a transcript of what the
// user was shown (boxes and modal windows, in order).
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/InstWizardForm.h"
#include "app/MainUnit.h"
#include "app/app_services.h"
#include "ide/ide_keys.h"
#include "platform/inproc/environment_inproc.h"
#include "platform/inproc/inproc_run_locks.h"
#include "tests/common/test_world.h"
#include "ui/ui.h"

namespace app_test {

// A backend without windows that notes what the windows would do: a modal
// display, a modeless show, a close, the message loop (which activates the
// main window once, as showing it would).
class RecordingBackend : public ui::Backend {
 public:
  explicit RecordingBackend(std::vector<std::string>& events) : events_(events) {}

  ui::ModalResult ShowModal(ui::Form& form) override {
    events_.push_back("modal " + form.Name());
    if (while_modal) while_modal(form);
    return ui::ModalResult::Cancel;
  }
  void Show(ui::Form& form) override { events_.push_back("show " + form.Name()); }
  void Close(ui::Form& form) override { events_.push_back("close " + form.Name()); }
  void RunMessageLoop(ui::Form& main_form) override {
    events_.push_back("loop " + main_form.Name());
    if (main_form.on_activate) main_form.on_activate();
  }
  void ProcessMessages() override {}

  // Runs while a form is shown modally: where a test plays the user.
  std::function<void(ui::Form&)> while_modal;

 private:
  std::vector<std::string>& events_;
};

// How the vendor's folder looks.
struct Shipment {
  bool settings_file = true;
  bool info_file = false;
  bool license_file = true;
  bool data_file = true;
  bool program_file = true;
  std::string title = "KVL Grid Pack";
  std::string install_path = "Components\\KVL";
  std::string install_dir = "GridPack";
  std::string app_title;  // the AppTitle key's value; empty: no such key
};

// The files missing from the vendor's folder, as a test case shows its
// shipment.
inline void PrintTo(const Shipment& shipment, std::ostream* out) {
  const std::pair<bool, const char*> files[] = {{shipment.settings_file, "settings"},
                                                {shipment.info_file, "information"},
                                                {shipment.license_file, "licence"},
                                                {shipment.data_file, "data"},
                                                {shipment.program_file, "program"}};
  std::string missing;
  for (const auto& [shipped, file] : files) {
    if (!shipped) missing += std::string(missing.empty() ? "" : ", ") + file;
  }
  *out << (missing.empty() ? "nothing missing" : "missing: " + missing);
}

inline const char* const kLicenseText = "{\\rtf1\\ansi Licence agreement\\par}";
inline const char* const kInfoText = "What is new in this release.";
inline const char* const kProgramBytes = "MZ kvlsetup";

class AppWorld {
 public:
  explicit AppWorld(const Shipment& shipment = Shipment{})
      : environment(world.Files(), world.Path("Setup\\kvlsetup.exe"), world.Path("WINDOWS"),
                    world.Path("WINDOWS\\SYSTEM")),
        application(&backend, world.Dialogs()),
        services{world.Files(), world.Registry(), world.Desktop(), world.Dialogs(), environment} {
    services.run_locks = &run_locks;
    world.Dialogs().on_show = [this](const platform::DialogRecord& box) {
      events.push_back(std::string(platform::ToString(box.kind)) + " " + box.text);
    };
    Ship(shipment);
  }

  void Ship(const Shipment& shipment) {
    world.MakeDirectories("Setup");
    world.MakeDirectories("WINDOWS\\SYSTEM");
    // The program itself: a successful installation copies it as the uninstaller.
    if (shipment.program_file) world.WriteText(world.Path("Setup\\kvlsetup.exe"), kProgramBytes);
    if (shipment.settings_file) {
      world.WriteText(
          world.Path("Setup\\kvlsetup.ini"),
          "[Settings]\r\nArchiveFile=kvl.dat\r\nInfoFile=info.rtf\r\n"
          "LicenseFile=license.rtf\r\nInstallPath=" +
              shipment.install_path + "\r\nInstallDir=" + shipment.install_dir +
              "\r\nTitle=" + shipment.title + "\r\n" +
              (shipment.app_title.empty() ? "" : "AppTitle=" + shipment.app_title + "\r\n"));
    }
    if (shipment.info_file) world.WriteText(world.Path("Setup\\info.rtf"), kInfoText);
    if (shipment.license_file) world.WriteText(world.Path("Setup\\license.rtf"), kLicenseText);
    if (shipment.data_file) world.WriteText(world.Path("Setup\\kvl.dat"), "not yet built");
  }

  // Delphi 5, as an installed IDE leaves it in the registry.
  void InstallDelphi5(const std::string& root_dir = "C:\\Program Files\\Borland\\Delphi5") {
    world.SeedString(platform::RootKey::CurrentUser, "\\Software\\Borland\\Delphi\\5.0\\Library",
                     "Search Path", "$(DELPHI)\\Lib");
    world.SeedString(platform::RootKey::LocalMachine, "\\Software\\Borland\\Delphi\\5.0", "RootDir",
                     root_dir);
  }

  // A Delphi studio as its setup leaves it: "RootDir", "App" and its
  // language, its programs (the 64-bit IDE's too, where the version has one
  // and `ide64` asks for it: 12.0 to 12.2 have none),
  // and where the shell keeps the public documents ("Public"); once started,
  // its own key under HKEY_CURRENT_USER. The root directory, in the world's
  // folder.
  std::string InstallStudio(const char* version, const std::string& folder, bool started = true,
                            bool ide64 = true) {
    using platform::RootKey;
    const ide::Product& product = *ide::FindProduct("delphi", version);
    const std::string root = world.Path(folder);
    world.SeedString(RootKey::LocalMachine, product.root_key, "RootDir", root + "\\");
    world.SeedString(RootKey::LocalMachine, product.root_key, "App", root + "\\bin\\bds.exe");
    world.SeedString(RootKey::LocalMachine, std::string(product.root_key) + "\\Personalities",
                     "Delphi.Win32", "Delphi");
    world.MakeDirectories(folder + "\\bin");
    world.WriteText(root + "\\bin\\bds.exe", "MZ");
    if (product.ide64 && ide64) {
      world.MakeDirectories(folder + "\\bin64");
      world.WriteText(root + "\\bin64\\bds.exe", "MZ");
    }
    if (started) world.SeedKey(RootKey::CurrentUser, product.root_key);
    environment.SetPublicDocumentsDirectory(world.Path("Public"));
    return root;
  }

  // Creates the two windows as the program does and runs the wizard's creation.
  app::Tfrm_wizard::Creation Create() {
    backdrop = std::make_unique<app::TfrmMain>(application);
    wizard = std::make_unique<app::Tfrm_wizard>(application, services, *backdrop);
    return wizard->FormCreate();
  }

  // A wizard whose creation went through with Delphi 5 installed, the events
  // of the creation forgotten.
  app::Tfrm_wizard& CreateReady() {
    InstallDelphi5();
    Create();
    events.clear();
    return *wizard;
  }

  // What the toolkit does with an event: runs the handler, and shows a failure
  // that escapes it in the failure box.
  void Dispatch(const std::function<void()>& handler) {
    try {
      handler();
    } catch (const std::exception& error) {
      application.ShowException(error);
    }
  }

  TestWorld world;
  std::vector<std::string> events;
  RecordingBackend backend{events};
  platform::InProcEnvironment environment;
  // Shared with a "first run" that a test holds locks for.
  platform::InprocRunLocks run_locks;
  ui::Application application;
  app::AppServices services;
  std::unique_ptr<app::TfrmMain> backdrop;
  std::unique_ptr<app::Tfrm_wizard> wizard;
};

// "<kind> <text>" as the transcript writes a box.
inline std::string Box(platform::DialogKind kind, const std::string& text) {
  return std::string(platform::ToString(kind)) + " " + text;
}

}  // namespace app_test
