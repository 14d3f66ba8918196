#include "ui/Template.h"

// Placeholder until the dialog templates land.
const DialogTemplate* FindDialogTemplate(int) { return nullptr; }
