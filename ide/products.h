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
#include <cstddef>
#include <iterator>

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
  int studio;  // Bds: the number N of its keys ("BDS\N.0"); 0 for a classic IDE
};

inline constexpr const char* kRootDirValue = "RootDir";

namespace table_rows {

// A text composed while the table is compiled: the keys of a studio release
// are derived from its number, so that each release is written once.
struct ComposedText {
  char text[64] = {};
  std::size_t size = 0;

  constexpr ComposedText& Append(const char* part) {
    for (; *part != '\0'; ++part) text[size++] = *part;
    return *this;
  }
  constexpr ComposedText& AppendNumber(int number) {
    char digits[12] = {};
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number > 0);
    while (count > 0) text[size++] = digits[--count];
    return *this;
  }
};

// One release of the shared studio: its name behind the product's ("12
// Athens") and the number N of its keys ("BDS\N.0").
struct Release {
  const char* name;
  int studio;
};

// Everything a release's rows name, composed from its name and number.
struct ReleaseTexts {
  ComposedText root_key;         // \Software\<vendor>\BDS\N.0
  ComposedText library_key;      // ...\Library, and ...\Library\Win32 from XE2 (9.0) on
  ComposedText win64_key;        // ...\Library\Win64 from XE2 on; empty before
  ComposedText version_key;      // the name's first word in lower case: "10.4", "xe8"
  ComposedText delphi_caption;   // "Delphi " + name
  ComposedText builder_caption;  // "C++ Builder " + name
};

// The maker's name in the keys: Borland up to 2007 (5.0), CodeGear for 2009
// and 2010, Embarcadero from XE (8.0) on.
constexpr const char* VendorOf(int studio) {
  return studio <= 5 ? "Borland" : studio <= 7 ? "CodeGear" : "Embarcadero";
}

// Where the release compiles packages to (see Folders).
constexpr Folders FoldersOf(int studio) {
  return studio <= 4 ? Folders::UserProjects : studio <= 12 ? Folders::RadStudio : Folders::Studio;
}

// Platforms under "Library\<Platform>" from XE2 (9.0) on; the 64-bit IDE
// from 12 (23.0) on.
constexpr bool HasPlatformKeys(int studio) { return studio >= 9; }
constexpr bool HasIde64(int studio) { return studio >= 23; }
// Delphi 2005 (3.0) came without C++Builder.
constexpr bool HasBuilder(int studio) { return studio >= 4; }

constexpr ReleaseTexts TextsOf(const Release& release) {
  ReleaseTexts texts;
  texts.root_key.Append("\\Software\\")
      .Append(VendorOf(release.studio))
      .Append("\\BDS\\")
      .AppendNumber(release.studio)
      .Append(".0");
  texts.library_key.Append(texts.root_key.text).Append("\\Library");
  if (HasPlatformKeys(release.studio)) {
    texts.library_key.Append("\\Win32");
    texts.win64_key.Append(texts.root_key.text).Append("\\Library\\Win64");
  }
  for (const char* at = release.name; *at != '\0' && *at != ' '; ++at) {
    const char letter[2] = {*at >= 'A' && *at <= 'Z' ? static_cast<char>(*at - 'A' + 'a') : *at,
                            '\0'};
    texts.version_key.Append(letter);
  }
  texts.delphi_caption.Append("Delphi ").Append(release.name);
  texts.builder_caption.Append("C++ Builder ").Append(release.name);
  return texts;
}

constexpr Product Classic(const char* choice, const char* caption, const char* search_path_key,
                          const char* search_path_value, const char* root_key,
                          const char* product_key, const char* version_key) {
  return {choice,   caption,     search_path_key, search_path_value,
          root_key, product_key, version_key,     Family::Classic,
          "",       "",          false,           Folders::RootProjects,
          0};
}

constexpr Product Studio(const Release& release, const ReleaseTexts& texts, bool builder) {
  return {"",
          builder ? texts.builder_caption.text : texts.delphi_caption.text,
          texts.library_key.text,
          "Search Path",
          texts.root_key.text,
          builder ? "builder" : "delphi",
          texts.version_key.text,
          Family::Bds,
          builder ? "BCB" : "Delphi.Win32",
          texts.win64_key.text,
          HasIde64(release.studio),
          FoldersOf(release.studio),
          release.studio};
}

}  // namespace table_rows

// The studio's releases, newest first, in the order of the drop-down list:
// each gives a Delphi row and, from 2006 on, a C++ Builder row after it.
// There is no 13.0: 13 Florence is 37.0.
inline constexpr table_rows::Release kStudioReleases[] = {
    {"13 Florence", 37}, {"12 Athens", 23},  {"11 Alexandria", 22},
    {"10.4 Sydney", 21}, {"10.3 Rio", 20},   {"10.2 Tokyo", 19},
    {"10.1 Berlin", 18}, {"10 Seattle", 17}, {"XE8", 16},
    {"XE7", 15},         {"XE6", 14},        {"XE5", 12},
    {"XE4", 11},         {"XE3", 10},        {"XE2", 9},
    {"XE", 8},           {"2010", 7},        {"2009", 6},
    {"2007", 5},         {"2006", 4},        {"2005", 3}};

inline constexpr std::size_t kStudioReleaseCount = std::size(kStudioReleases);

namespace table_rows {
constexpr std::array<ReleaseTexts, kStudioReleaseCount> ComposeReleaseTexts() {
  std::array<ReleaseTexts, kStudioReleaseCount> texts{};
  for (std::size_t i = 0; i < kStudioReleaseCount; ++i) texts[i] = TextsOf(kStudioReleases[i]);
  return texts;
}
}  // namespace table_rows

inline constexpr std::array<table_rows::ReleaseTexts, kStudioReleaseCount> kStudioReleaseTexts =
    table_rows::ComposeReleaseTexts();

inline constexpr std::array<Product, 9> kClassicProducts{{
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
}};

namespace table_rows {
constexpr std::size_t StudioRowCount() {
  std::size_t rows = 0;
  for (const Release& release : kStudioReleases) rows += HasBuilder(release.studio) ? 2 : 1;
  return rows;
}
}  // namespace table_rows

inline constexpr std::size_t kProductCount = kClassicProducts.size() + table_rows::StudioRowCount();

namespace table_rows {
constexpr std::array<Product, kProductCount> ComposeProducts() {
  std::array<Product, kProductCount> products{};
  std::size_t row = 0;
  for (const Product& classic : kClassicProducts) products[row++] = classic;
  for (std::size_t i = 0; i < kStudioReleaseCount; ++i) {
    const Release& release = kStudioReleases[i];
    products[row++] = Studio(release, kStudioReleaseTexts[i], false);
    if (HasBuilder(release.studio)) {
      products[row++] = Studio(release, kStudioReleaseTexts[i], true);
    }
  }
  return products;
}
}  // namespace table_rows

inline constexpr std::array<Product, kProductCount> kProducts = table_rows::ComposeProducts();

// The classic IDEs of the original product page.
inline constexpr std::size_t kOriginalProducts = 7;

// Whether an IDE of the table is one of the original product page's. Those are
// found and written to as they always were: by their search path alone, and
// their packages key made with every missing level. Every later IDE is found
// by its program too, and the installer never makes its key under
// HKEY_CURRENT_USER: the IDE makes that key, with its defaults, at its first start.
constexpr bool IsOriginalProduct(std::size_t index) { return index < kOriginalProducts; }

}  // namespace ide
