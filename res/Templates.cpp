/*
 * Maps a dialog id to its template through a switch on the ids that each template function
 * declares.
 */
#include "res/Templates.h"

const DialogTemplate* FindDialogTemplate(int id)
{
    switch (id) {
    case 101: return &ApnTemplate();
    case 102: return &MainWindowTemplate();
    case 103: return &UpdateTemplate();
    case 162: return &GpsTemplate();
    case 163: return &CasterSelectTemplate();
    case 164: return &CasterListTemplate();
    case 165: return &CasterEditTemplate();
    case 166: return &MountpointTemplate();
    case 167: return &SerialNumberTemplate();
    case 169: return &BroadcastTemplate();
    case 170: return &ProgressTemplate();
    case 180: return &DiagnosticsTemplate();
    // Any other id, such as 168, gives a null pointer, so callers must check the result.
    default: return nullptr;
    }
}
