#pragma once
// windows.h for the Win32 backend, without the macros that clash with the toolkit's names
// (MessageBox, the box buttons and answers, whose values are the same).
#include <windows.h>
#include <commctrl.h>

#undef MessageBox
#undef MB_OK
#undef MB_YESNO
#undef IDOK
#undef IDCANCEL
#undef IDYES
#undef IDNO
