/* The module's identity: its names, version and maker. Read by the resource
   compiler and by the code, so it holds preprocessor definitions only. */
#ifndef PEMBLARK_IDENTITY_H
#define PEMBLARK_IDENTITY_H

#define PEMBLARK_PLUGIN_NAME "iTunes_Pemblark"

/* The version comes from the project's one place for it. */
#include "pemblark_version.h"

/* The maker and the credit lines. */
#define PEMBLARK_MAKER_NAME "Tamsel"
/* The maker's name followed by " iTunes_pemblark". */
#define PEMBLARK_PRODUCT_NAME "Tamsel iTunes_pemblark"
#define PEMBLARK_PROGRAMMER_NAME "Tamsel"
#define PEMBLARK_CREDIT_LINE "iTunes Pemblark plug-in, written by Tamsel"
#define PEMBLARK_COPYRIGHT_LINE "Copyright (C) 2006-2026 Tamsel"


/* The web addresses. The payment site's host, the maker's account there and the
   maker's own host are the only parts to change for another maker. */
#define PEMBLARK_PAYMENT_SITE_HOST "www.paypal.com"
/* The account's address, donations@pemblark.example, in its two halves: the
   donation address writes its at sign as %40. */
#define PEMBLARK_PAYMENT_ACCOUNT_NAME "donations"
#define PEMBLARK_PAYMENT_ACCOUNT_DOMAIN "pemblark.example"
#define PEMBLARK_MAKER_WEB_HOST "www.pemblark.example"
#define PEMBLARK_MAKER_WEB_PAGE "http://" PEMBLARK_MAKER_WEB_HOST "/iTunes"

/* The About box's lines. */
#define PEMBLARK_ABOUT_PROGRAMMER "Programmer: Tamsel"
#define PEMBLARK_ABOUT_COMPANY "Company: Tamsel."
#define PEMBLARK_ABOUT_COPYRIGHT PEMBLARK_COPYRIGHT_LINE
#define PEMBLARK_ABOUT_WEBSITE "Website: http://www.pemblark.example/iTunes" /* the maker's web page */

#endif
