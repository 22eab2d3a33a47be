/* The module's identity: its names, version and maker. Read by the resource
   compiler and by the code, so it holds preprocessor definitions only. */
#ifndef PEMBLARK_IDENTITY_H
#define PEMBLARK_IDENTITY_H

#define PEMBLARK_PLUGIN_NAME "iTunes_Pemblark"
#define PEMBLARK_MODULE_FILE_NAME "iTunes_Pemblark.dll"

#define PEMBLARK_VERSION_BINARY 1, 3, 0, 0
#define PEMBLARK_VERSION_TEXT "1, 3, 0, 0"

/* The maker and the credit lines. */
#define PEMBLARK_MAKER_NAME "Tamsel Software"
/* The maker's name followed by " iTunes_pemblark". */
#define PEMBLARK_PRODUCT_NAME "Tamsel Software iTunes_pemblark"
#define PEMBLARK_PROGRAMMER_NAME "Tamsel"
#define PEMBLARK_CREDIT_LINE "iTunes Pemblark plug-in, written by Tamsel"
#define PEMBLARK_COPYRIGHT_LINE "Copyright (C) 2006-2026 Tamsel Software"

#endif
