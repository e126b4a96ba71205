/* A stand-in for a running browser's frame window, for the tests that ask
 * the installer to close the browser:
 *
 *   vt_frame_window CLASS COUNT_FILE SECONDS
 *
 * opens a top-level X11 window whose WM_CLASS is CLASS, takes part in the
 * WM_DELETE_WINDOW protocol and writes to COUNT_FILE how many close
 * requests it has received so far: "0" once the window is mapped (the test
 * waits for that), then the new count after each request. It stays open
 * whatever it is asked, like a browser that keeps its window, so that a
 * second request would show, and ends after SECONDS. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int write_count(const char* path, int count) {
  /* Written beside the file and renamed, so a reader never sees it empty. */
  char temp[4096];
  snprintf(temp, sizeof temp, "%s.new", path);
  FILE* file = fopen(temp, "w");
  if (file == NULL) return 0;
  fprintf(file, "%d\n", count);
  if (fclose(file) != 0) return 0;
  return rename(temp, path) == 0;
}

static double now_seconds(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s CLASS COUNT_FILE SECONDS\n", argv[0]);
    return 2;
  }
  const char* class_name = argv[1];
  const char* count_path = argv[2];
  double lifetime = atof(argv[3]);

  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "%s: no X display\n", argv[0]);
    return 1;
  }
  int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 200, 100, 0,
                                      BlackPixel(display, screen), WhitePixel(display, screen));
  XClassHint hint;
  hint.res_name = (char*)class_name;
  hint.res_class = (char*)class_name;
  XSetClassHint(display, window, &hint);
  XStoreName(display, window, class_name);
  Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &delete_window, 1);
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);

  int count = 0;
  int mapped = 0;
  double end = now_seconds() + lifetime;
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !mapped) {
        mapped = 1;
        if (!write_count(count_path, count)) return 1;
      } else if (event.type == ClientMessage && event.xclient.message_type == protocols &&
                 (Atom)event.xclient.data.l[0] == delete_window) {
        ++count;
        if (!write_count(count_path, count)) return 1;
      }
    }
    double left = end - now_seconds();
    if (left <= 0) break;
    struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, left > 0.2 ? 200 : (int)(left * 1000) + 1);
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return 0;
}
