#pragma once
// The main window's idle look (after start-up, and again after a session ends): the controls
// it shows and the ones it hides. Plain numbers, so the template tests, which know no window
// code, check the same table as the session, Qt and end-to-end tests and the bench.
struct LookControl {
    int id;
    const char* what;
};

inline constexpr LookControl kIdleShown[] = {
    {1001, "Connect"},
    {1002, "Com Port label"},
    {1063, "COM list"},
    {1009, "maker logo"},
    {1018, "first connecting picture"},
    {1024, "caster icon"},
};

// Lines that are empty in the idle look. The window starts with them shown; after a session
// the progress line is hidden, which an empty line does not show: their text is the look.
inline constexpr LookControl kIdleEmptyLines[] = {
    {1031, "firmware line"},
    {1033, "progress line"},
};

inline constexpr LookControl kIdleHidden[] = {
    {1039, "Disconnect"},
    {1003, "status frame"},
    {1004, "auto-connection box"},
    {1005, "serial number line"},
    {1006, "server line"},
    {1007, "authentication line"},
    {1008, "position line"},
    {1010, "signal icon -1"},
    {1011, "signal icon 0"},
    {1012, "signal icon 1"},
    {1013, "signal icon 2"},
    {1014, "signal icon 3"},
    {1015, "signal icon 4"},
    {1016, "rover picture"},
    {1017, "base picture"},
    {1019, "second connecting picture"},
    {1020, "third connecting picture"},
    {1021, "fourth connecting picture"},
    {1022, "fifth connecting picture"},
    {1023, "server activity line"},
    {1025, "APN icon"},
    {1026, "to-server icon"},
    {1027, "to-client icon"},
    {1028, "GPS icon"},
    {1029, "caster link icon"},
    {1030, "caster unlink icon"},
    {1032, "SIM line"},
    {1034, "grey SIM placeholder"},
    {1035, "grey tripod placeholder"},
    {1036, "grey arrows placeholder"},
    {1037, "grey plug placeholder"},
    {1038, "update icon"},
    {1091, "relay icon"},
    {1, "Aceptar"},
    {2, "Cancelar"},
};
