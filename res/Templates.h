#pragma once
#include "ui/Template.h"

// One function per dialog template; FindDialogTemplate (res/Templates.cpp) maps ids to them.
const DialogTemplate& MainWindowTemplate();     // 102
const DialogTemplate& UpdateTemplate();         // 103 "Telvarion Update"
const DialogTemplate& GpsTemplate();            // 162 "GPS Configuration"
const DialogTemplate& CasterSelectTemplate();   // 163 "Caster Configuration"
const DialogTemplate& CasterListTemplate();     // 164 "Caster List"
const DialogTemplate& CasterEditTemplate();     // 165 "Configuration"
const DialogTemplate& MountpointTemplate();     // 166 "Caster List" (mountpoint chooser)
const DialogTemplate& ProgressTemplate();       // 170 the modem at work
const DialogTemplate& DiagnosticsTemplate();    // 180 "Diagnostics" (modeless)
// Device settings (res/SettingsTemplates.cpp).
const DialogTemplate& ApnTemplate();            // 101 "APN Options"
const DialogTemplate& SerialNumberTemplate();   // 167 "Serial Number Update"
const DialogTemplate& BroadcastTemplate();      // 169 "Zantor KVX Connect Service"

// Dialog units to pixels follow the font's average character size (set by the backend).
