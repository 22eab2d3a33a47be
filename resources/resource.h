/* Resource and control identifiers, grouped by dialog. Read by the resource
   compiler and by the code. */
#ifndef PEMBLARK_RESOURCE_H
#define PEMBLARK_RESOURCE_H

/* About box */
#define IDD_ABOUT 104
#define IDC_ABOUT_TITLE 1000
#define IDC_ABOUT_VERSION 1001
#define IDC_ABOUT_PROGRAMMER 1002
#define IDC_ABOUT_COMPANY 1003
#define IDC_ABOUT_COPYRIGHT 1004
#define IDC_ABOUT_WEBSITE 1005
#define IDC_ABOUT_MAKER_LINK 1022

/* Options dialog */
#define IDD_OPTIONS 108
#define IDC_MINI_ON_TOP 1006
#define IDC_MINI_HIDE_ON_MIN 1007
#define IDC_MINI_OPACITY 1008
#define IDC_SAVE 1009
#define IDC_CANCEL 1010
#define IDC_MINI_SHOW_IN_TASK 1011
#define IDC_NORMAL_OPACITY 1012
#define IDC_NORMAL_ON_TOP 1013
#define IDC_NORMAL_HIDE_ON_MIN 1014
#define IDC_NORMAL_SHOW_IN_TASK 1015
#define IDC_OUTPUT_PATH 1016
#define IDC_BROWSE 1017
#define IDC_WRITE_ENABLE 1018
#define IDC_DEFAULTS 1019
#define IDC_OPEN_OUTPUTS 1021
#define IDC_OPEN_OVERLAY 1023

/* Outputs dialog, opened from Options */
#define IDD_OUTPUTS 120
#define IDC_OUTPUTS_LIST 1030
#define IDC_OUTPUT_ON 1031
#define IDC_OUTPUT_FILE 1032
#define IDC_OUTPUT_BROWSE 1033
#define IDC_OUTPUT_TEMPLATE 1034
#define IDC_INSERT_TITLE 1035
#define IDC_INSERT_ARTIST 1036
#define IDC_INSERT_ALBUM 1037
#define IDC_INSERT_DATE 1038
#define IDC_INSERT_TIME 1039
#define IDC_OUTPUT_ENCODING 1040
#define IDC_OUTPUT_APPEND 1041
#define IDC_OUTPUT_STOP_TEXT 1042
#define IDC_OUTPUT_PREVIEW 1043
#define IDC_OUTPUT_BYTES 1044

/* Browser overlay dialog, opened from Options */
#define IDD_OVERLAY 121
#define IDC_OVERLAY_SERVE 1050
#define IDC_OVERLAY_PORT 1051
#define IDC_OVERLAY_ADDRESS 1052
#define IDC_OVERLAY_COPY 1053
#define IDC_OVERLAY_OPEN 1054
#define IDC_OVERLAY_SAVE_PAGE 1055
#define IDC_OVERLAY_STATUS 1056
#define IDC_OVERLAY_WIDGET_ADDRESS 1057
#define IDC_OVERLAY_NEW_KEY 1058

/* Donation request */
#define IDD_DONATION 118
#define IDC_DONATION_TEXT 1019

/* Shared by the About box and the donation request */
#define IDC_DONATE_LINK 1020

/* Commands of the popup menus on the player's window, one set per mode */
#define IDM_MINI_ON_TOP 6001
#define IDM_MINI_HIDE_ON_MIN 6002
#define IDM_MINI_SHOW_IN_TASK 6003
#define IDM_NORMAL_ON_TOP 7001
#define IDM_NORMAL_HIDE_ON_MIN 7002
#define IDM_NORMAL_SHOW_IN_TASK 7003
#define IDM_OPTIONS 8001
#define IDM_ABOUT 9001
#define IDM_EXIT_PLAYER 9002
#define IDM_DONATE 9003

/* Pictures and the link cursor */
#define IDB_ABOUT_BANNER 105
#define IDB_MAKER_LOGO 106
#define IDB_DONATE_BUTTON 117
#define IDC_LINK_HAND 119

#endif
