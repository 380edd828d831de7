// The seven development environments the installer serves, in the fixed order
// of the product choices, with the registry names each one is found by.
#pragma once

#include <array>

namespace ide {

struct Product {
  const char* choice;             // the radio button's name
  const char* caption;            // its caption on the product page
  const char* search_path_key;    // under HKEY_CURRENT_USER
  const char* search_path_value;  // Delphi 3 alone writes "SearchPath"
  const char* root_key;           // under HKEY_LOCAL_MACHINE, holds "RootDir"
  const char* product_key;
  const char* version_key;
};

inline constexpr const char* kRootDirValue = "RootDir";

inline constexpr std::array<Product, 7> kProducts{{
    {"rdbDelphi3", "Delphi 3", "\\Software\\Borland\\Delphi\\3.0\\Library", "SearchPath",
     "\\Software\\Borland\\Delphi\\3.0", "delphi", "3"},
    {"rdbDelphi4", "Delphi 4", "\\Software\\Borland\\Delphi\\4.0\\Library", "Search Path",
     "\\Software\\Borland\\Delphi\\4.0", "delphi", "4"},
    {"rdbDelphi5", "Delphi 5", "\\Software\\Borland\\Delphi\\5.0\\Library", "Search Path",
     "\\Software\\Borland\\Delphi\\5.0", "delphi", "5"},
    {"rdbDelphi6", "Delphi 6", "\\Software\\Borland\\Delphi\\6.0\\Library", "Search Path",
     "\\Software\\Borland\\Delphi\\6.0", "delphi", "6"},
    {"rdbBuilder3", "C++ Builder 3", "\\Software\\Borland\\C++Builder\\3.0\\Library", "Search Path",
     "\\Software\\Borland\\C++Builder\\3.0", "builder", "3"},
    {"rdbBuilder4", "C++ Builder 4", "\\Software\\Borland\\C++Builder\\4.0\\Library", "Search Path",
     "\\Software\\Borland\\C++Builder\\4.0", "builder", "4"},
    {"rdbBuilder5", "C++ Builder 5", "\\Software\\Borland\\C++Builder\\5.0\\Library", "Search Path",
     "\\Software\\Borland\\C++Builder\\5.0", "builder", "5"},
}};

}  // namespace ide
