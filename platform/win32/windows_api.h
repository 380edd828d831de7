// <windows.h> for code that also sees the platform interfaces: the header
// defines DeleteFile, MoveFile, CreateDirectory and RemoveDirectory as macros
// (for the A and W variants), which would rename FileSystem's methods in every
// file that includes both. Include this instead of <windows.h>, and call the
// API by its explicit A names. Windows-only.
#pragma once

#include <windows.h>

#undef DeleteFile
#undef MoveFile
#undef CreateDirectory
#undef RemoveDirectory
