#pragma once

// Control ids of the main window (template 102): what the display rules and the session
// worker set, without knowing the window class.
enum MainControl {
    IDC_CONNECT = 1001,
    IDC_COM_LABEL = 1002,
    IDC_CONFIG_GROUP = 1003,
    IDC_AUTO_CONNECTION = 1004,
    IDC_STATIC_SN = 1005,
    IDC_SER1 = 1006,
    IDC_AUTH1 = 1007,
    IDC_POSITION = 1008,
    IDC_LOGO = 1009,
    IDC_SIGNAL_M1 = 1010, // signal icons 1010..1015 for levels -1..4
    IDC_SIGNAL_0 = 1011,
    IDC_SIGNAL_1 = 1012,
    IDC_SIGNAL_2 = 1013,
    IDC_SIGNAL_3 = 1014,
    IDC_SIGNAL_4 = 1015,
    IDC_PIC_CLIENT = 1016,
    IDC_PIC_SERVER = 1017,
    IDC_PIC_CONNECTING1 = 1018, // 1018..1022
    IDC_STATIC_SRV_ACTIVE = 1023,
    IDC_ICON_CASTER = 1024,
    IDC_ICON_APN = 1025,
    IDC_ICON_TO_SERVER = 1026,
    IDC_ICON_TO_CLIENT = 1027,
    IDC_ICON_GPS = 1028,
    IDC_ICON_LINK = 1029,
    IDC_ICON_UNLINK = 1030,
    IDC_FIRMWARE = 1031,
    IDC_APN_INFO = 1032,
    IDC_TEL = 1033,
    IDC_GREY_SIM = 1034,
    IDC_GREY_TRIPOD = 1035,
    IDC_GREY_ARROWS = 1036,
    IDC_GREY_PLUG = 1037,
    IDC_ICON_UPDATE = 1038,
    IDC_DISCONNECT = 1039,
    IDC_COM_LIST = 1063,
    IDC_ICON_RELAY = 1091,
};
