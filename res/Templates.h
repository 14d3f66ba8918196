#pragma once
#include "ui/Template.h"

// One function per dialog template; FindDialogTemplate (res/Templates.cpp) maps ids to them.
const DialogTemplate& MainWindowTemplate();     // 102
const DialogTemplate& UpdateTemplate();         // 103 "Telvarion Update"
const DialogTemplate& CasterSelectTemplate();   // 163 "Caster Configuration"
const DialogTemplate& CasterListTemplate();     // 164 "Caster List"
const DialogTemplate& CasterEditTemplate();     // 165 "Configuration"
const DialogTemplate& MountpointTemplate();     // 166 "Caster List" (mountpoint chooser)
const DialogTemplate& ProgressTemplate();       // 170 the modem at work

// Dialog units to pixels follow the font's average character size (set by the backend).
