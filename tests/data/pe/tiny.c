// The smallest Windows program with the installer's resources: the fixture of
// the setup-file and version-resource tests (see make_tiny.sh).
int __stdcall WinMainCRTStartup(void) { return 0; }
