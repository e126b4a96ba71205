// The sample brand library: a build's brand carried as a library of its
// own. The installer only copies it; the toolbar would ask it for its name.
extern "C" VT_EXPORT const char16_t* VantorBrandName() { return u"Vantor Sample Brand"; }
