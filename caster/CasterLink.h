#pragma once

class Dialog;
struct DeviceSession;

// The caster-link icon's work on a session whose worker runs (or was never started). window
// is the main window's controls: it owns the message boxes and shows the link icons and the
// status lines 1006-1008. Each returns true when the modem was configured to relay: the
// session has then ended, and the caller ends the application.

// The icon: finish the connection, connect to another modem, to the fixed mountpoint, or
// fetch the source table and let the user choose.
bool CasterLinkClicked(DeviceSession& s, Dialog& window);
// Asks, then has the modem finish its caster connection ("#STOPCONNECTION"). Never ends.
bool FinishCasterConnection(DeviceSession& s, Dialog& window);
// "#CONNECT2" to the current entry, another Telvarion modem.
bool ConnectToDevice(DeviceSession& s, Dialog& window);
