/* The hosts this program talks about, in one place. Read by the C++ code and
   by the resource script (the help text names the support page), so it holds
   only preprocessor definitions that both understand. */
#ifndef VANTOR_BASE_HOSTS_H
#define VANTOR_BASE_HOSTS_H

/* The toolbar's web host: help pages, dictionary downloads, the success page. */
#define VT_TOOLBAR_HOST "http://toolbar.vantor.example"
/* The search engine's host: search defaults and the support centre. */
#define VT_SEARCH_HOST "http://search.vantor.example"
/* The support centre's page: named by the help text and by the signature. */
#define VT_SUPPORT_PAGE VT_SEARCH_HOST "/support/toolbar?hl=en"
/* Names the search scope of the system's engine in version-7 browsers. */
#define VT_SEARCH_SCOPE_GUID "{6F3B1E2A-52C4-4D8E-9A17-3C0B5E7D2F41}"

#endif
