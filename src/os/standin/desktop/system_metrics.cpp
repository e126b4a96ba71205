// The system metrics of the stand-in: those of the Windows version that
// machine.ini names, in its default look, at the screen's dots per inch
// ([display] dpi in machine.ini).
//
// Sources of the figures:
// - Windows 2000 (5.0) and Server 2003 (5.2) in the classic look: the
//   caption's default height is 270 twips (the registry reference's default
//   of WindowMetrics\CaptionHeight), 18 pixels, and SM_CYCAPTION adds the
//   one-pixel line below it: 19. The dialog frame is 3 pixels, the border 1.
//   Wine's own defaults are these, and a window made under Wine measures so.
// - Windows XP (5.1) in its default Luna look: a caption of 25 pixels,
//   SM_CYCAPTION 26; the frame metrics stay those of the classic look.
// - Windows Vista and 7 (6.0, 6.1): a caption of 21 pixels, SM_CYCAPTION 22.
// - Windows 8 and later (6.2 and up): 330 twips, 22 pixels, SM_CYCAPTION 23.
//   A program built for Windows 2000 and XP (subsystem version 5) gets no
//   padded border added to its fixed frame on those systems.
// - Above 96 dots per inch a DPI-aware program gets the caption scaled (the
//   caption's twips are more pixels; the line below stays one), while the
//   dialog frame and the border keep their pixels: Wine at 144 answers a
//   caption of 28 (18 scaled to 27, and the line), a frame of 3, a border
//   of 1. The icons' sizes scale: 32 and 16 at 96, 48 and 24 at 144.
//
// VANTOR_METRICS overrides single values, for tests that try another
// system's look: "SM_CYCAPTION=19,SM_CXDLGFRAME=3". The values are taken as
// they are, at any DPI.
#include <cstdlib>
#include <string>

#include "os/standin/desktop.h"
#include "os/standin/desktop/gtk_windowing.h"

namespace os::desktop {

namespace {

struct Metric {
  int index;
  const char* name;
};

constexpr Metric kMetrics[] = {
    {SM_CYCAPTION, "SM_CYCAPTION"},   {SM_CXBORDER, "SM_CXBORDER"},
    {SM_CYBORDER, "SM_CYBORDER"},     {SM_CXDLGFRAME, "SM_CXDLGFRAME"},
    {SM_CYDLGFRAME, "SM_CYDLGFRAME"}, {SM_CXICON, "SM_CXICON"},
    {SM_CYICON, "SM_CYICON"},         {SM_CXSMICON, "SM_CXSMICON"},
    {SM_CYSMICON, "SM_CYSMICON"},
};

constexpr int kBaseDpi = 96;

// A length at 96 dots per inch in pixels at dpi, rounded to the nearest as
// MulDiv rounds.
int Scaled(int length, int dpi) { return (length * dpi + kBaseDpi / 2) / kBaseDpi; }

int CaptionOfVersion(DWORD major, DWORD minor) {
  if (major < 5 || (major == 5 && minor != 1)) return 19;
  if (major == 5) return 26;
  if (major == 6 && minor < 2) return 22;
  return 23;
}

int DefaultOf(int index) {
  const int dpi = standin::ScreenDpi();
  switch (index) {
    case SM_CYCAPTION: {
      OSVERSIONINFOEXW version{};
      version.dwOSVersionInfoSize = sizeof version;
      const int caption = GetVersionExW(&version)
                              ? CaptionOfVersion(version.dwMajorVersion, version.dwMinorVersion)
                              : CaptionOfVersion(5, 1);
      return Scaled(caption - 1, dpi) + 1;
    }
    case SM_CXICON:
    case SM_CYICON:
      return Scaled(32, dpi);
    case SM_CXSMICON:
    case SM_CYSMICON:
      return Scaled(16, dpi);
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    default:
      return 0;
  }
}

// The value VANTOR_METRICS gives the metric, if it names it.
bool Overridden(const char* name, int* value) {
  const char* list = std::getenv("VANTOR_METRICS");
  if (list == nullptr) return false;
  const std::string text = list;
  const std::string key = std::string(name) + "=";
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, key.size(), key) == 0) {
      const std::string number = text.substr(at + key.size(), end - at - key.size());
      char* rest = nullptr;
      const long parsed = std::strtol(number.c_str(), &rest, 10);
      if (number.empty() || *rest != '\0' || parsed < 0 || parsed > 100) return false;
      *value = static_cast<int>(parsed);
      return true;
    }
    at = end + 1;
  }
  return false;
}

}  // namespace

int GetSystemMetrics(int index) {
  for (const Metric& metric : kMetrics) {
    if (metric.index != index) continue;
    int value = 0;
    return Overridden(metric.name, &value) ? value : DefaultOf(index);
  }
  return 0;
}

}  // namespace os::desktop

namespace standin {

int ScreenDpi() {
  os::HDC screen = os::GetDC(nullptr);
  const int dpi = os::GetDeviceCaps(screen, os::LOGPIXELSY);
  os::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

}  // namespace standin
