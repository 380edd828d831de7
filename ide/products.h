// The one table of the development environments the installer serves: every
// Delphi and C++Builder it knows, with the registry names each one is found
// by and written to. Detection, the product page, the command line, the
// vendor's tool and the diagnostic log all read this table.
//
// The first seven are the classic IDEs of the original product page, in the
// order of its choices; Delphi 7 and C++Builder 6 follow (the same registry
// scheme, also on the radio group); then the BDS family, newest first, in the
// order of the page's drop-down list.
#pragma once

#include <array>

namespace ide {

// Classic: Delphi 3-7 and C++Builder 3-6, found by their library search path
// under HKEY_CURRENT_USER and "RootDir" under HKEY_LOCAL_MACHINE. Bds: the
// shared studio of Delphi 2005 and later, found by "RootDir" and the
// product's language among the key's "Personalities".
enum class Family { Classic, Bds };

// Where the IDE compiles packages to, which is on its own PATH: the root's
// Projects\Bpl (classic); the user's "Borland Studio Projects" (2005, 2006);
// the public documents' "RAD Studio\N.0" (2007 to XE5) or
// "Embarcadero\Studio\N.0" (XE6 on).
enum class Folders { RootProjects, UserProjects, RadStudio, Studio };

struct Product {
  const char* choice;             // the radio button's name; "" in the drop-down list
  const char* caption;            // its caption on the product page
  const char* search_path_key;    // under HKEY_CURRENT_USER: the Win32 library key
  const char* search_path_value;  // Delphi 3 alone writes "SearchPath"
  const char* root_key;           // under HKEY_LOCAL_MACHINE (holds "RootDir"), and the
                                  // same path under HKEY_CURRENT_USER for the user's settings
  const char* product_key;        // "delphi" or "builder"
  const char* version_key;        // group tags, /IDE=, kvlpack --version
  Family family;
  const char* personality;        // Bds: the "Personalities" value naming the language
  const char* win64_library_key;  // the Win64 library key; "" without that platform
  bool ide64;                     // a 64-bit IDE with its own "Known Packages x64"
  Folders folders;
};

inline constexpr const char* kRootDirValue = "RootDir";

namespace table_rows {
constexpr Product Classic(const char* choice, const char* caption, const char* search_path_key,
                          const char* search_path_value, const char* root_key,
                          const char* product_key, const char* version_key) {
  return {choice,   caption,     search_path_key, search_path_value,
          root_key, product_key, version_key,     Family::Classic,
          "",       "",          false,           Folders::RootProjects};
}
constexpr Product Bds(const char* caption, const char* library_key, const char* root_key,
                      const char* product_key, const char* version_key, const char* personality,
                      const char* win64_library_key, bool ide64, Folders folders) {
  return {"",          caption,     library_key, "Search Path",     root_key, product_key,
          version_key, Family::Bds, personality, win64_library_key, ide64,    folders};
}
}  // namespace table_rows

inline constexpr std::array<Product, 50> kProducts{{
    table_rows::Classic("rdbDelphi3", "Delphi 3", "\\Software\\Borland\\Delphi\\3.0\\Library",
                        "SearchPath", "\\Software\\Borland\\Delphi\\3.0", "delphi", "3"),
    table_rows::Classic("rdbDelphi4", "Delphi 4", "\\Software\\Borland\\Delphi\\4.0\\Library",
                        "Search Path", "\\Software\\Borland\\Delphi\\4.0", "delphi", "4"),
    table_rows::Classic("rdbDelphi5", "Delphi 5", "\\Software\\Borland\\Delphi\\5.0\\Library",
                        "Search Path", "\\Software\\Borland\\Delphi\\5.0", "delphi", "5"),
    table_rows::Classic("rdbDelphi6", "Delphi 6", "\\Software\\Borland\\Delphi\\6.0\\Library",
                        "Search Path", "\\Software\\Borland\\Delphi\\6.0", "delphi", "6"),
    table_rows::Classic("rdbBuilder3", "C++ Builder 3",
                        "\\Software\\Borland\\C++Builder\\3.0\\Library", "Search Path",
                        "\\Software\\Borland\\C++Builder\\3.0", "builder", "3"),
    table_rows::Classic("rdbBuilder4", "C++ Builder 4",
                        "\\Software\\Borland\\C++Builder\\4.0\\Library", "Search Path",
                        "\\Software\\Borland\\C++Builder\\4.0", "builder", "4"),
    table_rows::Classic("rdbBuilder5", "C++ Builder 5",
                        "\\Software\\Borland\\C++Builder\\5.0\\Library", "Search Path",
                        "\\Software\\Borland\\C++Builder\\5.0", "builder", "5"),
    table_rows::Classic("rdbDelphi7", "Delphi 7", "\\Software\\Borland\\Delphi\\7.0\\Library",
                        "Search Path", "\\Software\\Borland\\Delphi\\7.0", "delphi", "7"),
    table_rows::Classic("rdbBuilder6", "C++ Builder 6",
                        "\\Software\\Borland\\C++Builder\\6.0\\Library", "Search Path",
                        "\\Software\\Borland\\C++Builder\\6.0", "builder", "6"),
    table_rows::Bds("Delphi 13 Florence", "\\Software\\Embarcadero\\BDS\\37.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\37.0", "delphi", "13", "Delphi.Win32",
                    "\\Software\\Embarcadero\\BDS\\37.0\\Library\\Win64", true, Folders::Studio),
    table_rows::Bds("C++ Builder 13 Florence", "\\Software\\Embarcadero\\BDS\\37.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\37.0", "builder", "13", "BCB",
                    "\\Software\\Embarcadero\\BDS\\37.0\\Library\\Win64", true, Folders::Studio),
    table_rows::Bds("Delphi 12 Athens", "\\Software\\Embarcadero\\BDS\\23.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\23.0", "delphi", "12", "Delphi.Win32",
                    "\\Software\\Embarcadero\\BDS\\23.0\\Library\\Win64", true, Folders::Studio),
    table_rows::Bds("C++ Builder 12 Athens", "\\Software\\Embarcadero\\BDS\\23.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\23.0", "builder", "12", "BCB",
                    "\\Software\\Embarcadero\\BDS\\23.0\\Library\\Win64", true, Folders::Studio),
    table_rows::Bds("Delphi 11 Alexandria", "\\Software\\Embarcadero\\BDS\\22.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\22.0", "delphi", "11", "Delphi.Win32",
                    "\\Software\\Embarcadero\\BDS\\22.0\\Library\\Win64", false, Folders::Studio),
    table_rows::Bds("C++ Builder 11 Alexandria",
                    "\\Software\\Embarcadero\\BDS\\22.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\22.0", "builder", "11", "BCB",
                    "\\Software\\Embarcadero\\BDS\\22.0\\Library\\Win64", false, Folders::Studio),
    table_rows::Bds("Delphi 10.4 Sydney", "\\Software\\Embarcadero\\BDS\\21.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\21.0", "delphi", "10.4", "Delphi.Win32",
                    "\\Software\\Embarcadero\\BDS\\21.0\\Library\\Win64", false, Folders::Studio),
    table_rows::Bds("C++ Builder 10.4 Sydney", "\\Software\\Embarcadero\\BDS\\21.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\21.0", "builder", "10.4", "BCB",
                    "\\Software\\Embarcadero\\BDS\\21.0\\Library\\Win64", false, Folders::Studio),
    table_rows::Bds("Delphi 10.3 Rio", "\\Software\\Embarcadero\\BDS\\20.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\20.0", "delphi", "10.3", "Delphi.Win32",
                    "\\Software\\Embarcadero\\BDS\\20.0\\Library\\Win64", false, Folders::Studio),
    table_rows::Bds("C++ Builder 10.3 Rio", "\\Software\\Embarcadero\\BDS\\20.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\20.0", "builder", "10.3", "BCB",
                    "\\Software\\Embarcadero\\BDS\\20.0\\Library\\Win64", false, Folders::Studio),
    table_rows::Bds("Delphi 10.2 Tokyo", "\\Software\\Embarcadero\\BDS\\19.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\19.0", "delphi", "10.2", "Delphi.Win32",
                    "\\Software\\Embarcadero\\BDS\\19.0\\Library\\Win64", false, Folders::Studio),
    table_rows::Bds("C++ Builder 10.2 Tokyo", "\\Software\\Embarcadero\\BDS\\19.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\19.0", "builder", "10.2", "BCB",
                    "\\Software\\Embarcadero\\BDS\\19.0\\Library\\Win64", false, Folders::Studio),
    table_rows::Bds("Delphi 10.1 Berlin", "\\Software\\Embarcadero\\BDS\\18.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\18.0", "delphi", "10.1", "Delphi.Win32",
                    "\\Software\\Embarcadero\\BDS\\18.0\\Library\\Win64", false, Folders::Studio),
    table_rows::Bds("C++ Builder 10.1 Berlin", "\\Software\\Embarcadero\\BDS\\18.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\18.0", "builder", "10.1", "BCB",
                    "\\Software\\Embarcadero\\BDS\\18.0\\Library\\Win64", false, Folders::Studio),
    table_rows::Bds("Delphi 10 Seattle", "\\Software\\Embarcadero\\BDS\\17.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\17.0", "delphi", "10", "Delphi.Win32",
                    "\\Software\\Embarcadero\\BDS\\17.0\\Library\\Win64", false, Folders::Studio),
    table_rows::Bds("C++ Builder 10 Seattle", "\\Software\\Embarcadero\\BDS\\17.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\17.0", "builder", "10", "BCB",
                    "\\Software\\Embarcadero\\BDS\\17.0\\Library\\Win64", false, Folders::Studio),
    table_rows::Bds("Delphi XE8", "\\Software\\Embarcadero\\BDS\\16.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\16.0", "delphi", "xe8", "Delphi.Win32",
                    "\\Software\\Embarcadero\\BDS\\16.0\\Library\\Win64", false, Folders::Studio),
    table_rows::Bds("C++ Builder XE8", "\\Software\\Embarcadero\\BDS\\16.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\16.0", "builder", "xe8", "BCB",
                    "\\Software\\Embarcadero\\BDS\\16.0\\Library\\Win64", false, Folders::Studio),
    table_rows::Bds("Delphi XE7", "\\Software\\Embarcadero\\BDS\\15.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\15.0", "delphi", "xe7", "Delphi.Win32",
                    "\\Software\\Embarcadero\\BDS\\15.0\\Library\\Win64", false, Folders::Studio),
    table_rows::Bds("C++ Builder XE7", "\\Software\\Embarcadero\\BDS\\15.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\15.0", "builder", "xe7", "BCB",
                    "\\Software\\Embarcadero\\BDS\\15.0\\Library\\Win64", false, Folders::Studio),
    table_rows::Bds("Delphi XE6", "\\Software\\Embarcadero\\BDS\\14.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\14.0", "delphi", "xe6", "Delphi.Win32",
                    "\\Software\\Embarcadero\\BDS\\14.0\\Library\\Win64", false, Folders::Studio),
    table_rows::Bds("C++ Builder XE6", "\\Software\\Embarcadero\\BDS\\14.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\14.0", "builder", "xe6", "BCB",
                    "\\Software\\Embarcadero\\BDS\\14.0\\Library\\Win64", false, Folders::Studio),
    table_rows::Bds("Delphi XE5", "\\Software\\Embarcadero\\BDS\\12.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\12.0", "delphi", "xe5", "Delphi.Win32",
                    "\\Software\\Embarcadero\\BDS\\12.0\\Library\\Win64", false,
                    Folders::RadStudio),
    table_rows::Bds("C++ Builder XE5", "\\Software\\Embarcadero\\BDS\\12.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\12.0", "builder", "xe5", "BCB",
                    "\\Software\\Embarcadero\\BDS\\12.0\\Library\\Win64", false,
                    Folders::RadStudio),
    table_rows::Bds("Delphi XE4", "\\Software\\Embarcadero\\BDS\\11.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\11.0", "delphi", "xe4", "Delphi.Win32",
                    "\\Software\\Embarcadero\\BDS\\11.0\\Library\\Win64", false,
                    Folders::RadStudio),
    table_rows::Bds("C++ Builder XE4", "\\Software\\Embarcadero\\BDS\\11.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\11.0", "builder", "xe4", "BCB",
                    "\\Software\\Embarcadero\\BDS\\11.0\\Library\\Win64", false,
                    Folders::RadStudio),
    table_rows::Bds("Delphi XE3", "\\Software\\Embarcadero\\BDS\\10.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\10.0", "delphi", "xe3", "Delphi.Win32",
                    "\\Software\\Embarcadero\\BDS\\10.0\\Library\\Win64", false,
                    Folders::RadStudio),
    table_rows::Bds("C++ Builder XE3", "\\Software\\Embarcadero\\BDS\\10.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\10.0", "builder", "xe3", "BCB",
                    "\\Software\\Embarcadero\\BDS\\10.0\\Library\\Win64", false,
                    Folders::RadStudio),
    table_rows::Bds("Delphi XE2", "\\Software\\Embarcadero\\BDS\\9.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\9.0", "delphi", "xe2", "Delphi.Win32",
                    "\\Software\\Embarcadero\\BDS\\9.0\\Library\\Win64", false, Folders::RadStudio),
    table_rows::Bds("C++ Builder XE2", "\\Software\\Embarcadero\\BDS\\9.0\\Library\\Win32",
                    "\\Software\\Embarcadero\\BDS\\9.0", "builder", "xe2", "BCB",
                    "\\Software\\Embarcadero\\BDS\\9.0\\Library\\Win64", false, Folders::RadStudio),
    table_rows::Bds("Delphi XE", "\\Software\\Embarcadero\\BDS\\8.0\\Library",
                    "\\Software\\Embarcadero\\BDS\\8.0", "delphi", "xe", "Delphi.Win32", "", false,
                    Folders::RadStudio),
    table_rows::Bds("C++ Builder XE", "\\Software\\Embarcadero\\BDS\\8.0\\Library",
                    "\\Software\\Embarcadero\\BDS\\8.0", "builder", "xe", "BCB", "", false,
                    Folders::RadStudio),
    table_rows::Bds("Delphi 2010", "\\Software\\CodeGear\\BDS\\7.0\\Library",
                    "\\Software\\CodeGear\\BDS\\7.0", "delphi", "2010", "Delphi.Win32", "", false,
                    Folders::RadStudio),
    table_rows::Bds("C++ Builder 2010", "\\Software\\CodeGear\\BDS\\7.0\\Library",
                    "\\Software\\CodeGear\\BDS\\7.0", "builder", "2010", "BCB", "", false,
                    Folders::RadStudio),
    table_rows::Bds("Delphi 2009", "\\Software\\CodeGear\\BDS\\6.0\\Library",
                    "\\Software\\CodeGear\\BDS\\6.0", "delphi", "2009", "Delphi.Win32", "", false,
                    Folders::RadStudio),
    table_rows::Bds("C++ Builder 2009", "\\Software\\CodeGear\\BDS\\6.0\\Library",
                    "\\Software\\CodeGear\\BDS\\6.0", "builder", "2009", "BCB", "", false,
                    Folders::RadStudio),
    table_rows::Bds("Delphi 2007", "\\Software\\Borland\\BDS\\5.0\\Library",
                    "\\Software\\Borland\\BDS\\5.0", "delphi", "2007", "Delphi.Win32", "", false,
                    Folders::RadStudio),
    table_rows::Bds("C++ Builder 2007", "\\Software\\Borland\\BDS\\5.0\\Library",
                    "\\Software\\Borland\\BDS\\5.0", "builder", "2007", "BCB", "", false,
                    Folders::RadStudio),
    table_rows::Bds("Delphi 2006", "\\Software\\Borland\\BDS\\4.0\\Library",
                    "\\Software\\Borland\\BDS\\4.0", "delphi", "2006", "Delphi.Win32", "", false,
                    Folders::UserProjects),
    table_rows::Bds("C++ Builder 2006", "\\Software\\Borland\\BDS\\4.0\\Library",
                    "\\Software\\Borland\\BDS\\4.0", "builder", "2006", "BCB", "", false,
                    Folders::UserProjects),
    table_rows::Bds("Delphi 2005", "\\Software\\Borland\\BDS\\3.0\\Library",
                    "\\Software\\Borland\\BDS\\3.0", "delphi", "2005", "Delphi.Win32", "", false,
                    Folders::UserProjects),
}};

// The classic IDEs of the original product page.
inline constexpr std::size_t kOriginalProducts = 7;

// Whether an IDE of the table is one of the original product page's. Those are
// found and written to as they always were: by their search path alone, and
// their packages key made with every missing level. Every later IDE is found
// by its program too, and the installer never makes its key under
// HKEY_CURRENT_USER: the IDE makes that key, with its defaults, at its first start.
constexpr bool IsOriginalProduct(std::size_t index) { return index < kOriginalProducts; }

}  // namespace ide
