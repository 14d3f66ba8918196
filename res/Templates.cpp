#include "res/Templates.h"

const DialogTemplate* FindDialogTemplate(int id)
{
    switch (id) {
    case 102: return &MainWindowTemplate();
    case 103: return &UpdateTemplate();
    case 163: return &CasterSelectTemplate();
    case 164: return &CasterListTemplate();
    case 165: return &CasterEditTemplate();
    case 166: return &MountpointTemplate();
    case 170: return &ProgressTemplate();
    default: return nullptr;
    }
}
