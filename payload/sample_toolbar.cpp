// Placeholder until the sample toolbar library is written.
extern "C" int DllRegisterServer() { return 0; }
