/* Starts a program and reports how long it took until a top-level window whose title contains a
 * given text appeared on the X display. Prints "<milliseconds> <pid>" and leaves the program
 * running. Usage: titlewatch TIMEOUT_MS TEXT PROGRAM [ARG...]
 * With "--click X Y" it starts nothing: the clock starts as it clicks the first pointer
 * button at (X, Y) on the screen, as a user's click would (through the XTEST extension).
 * "titlewatch --close PID" asks every top-level window of that process to close, as a user
 * closing it would (WM_DELETE_WINDOW), so that the program ends the way it normally does. */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static int title_matches(Display* display, Window window, const char* text) {
  Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = NULL;
  int found = 0;
  if (XGetWindowProperty(display, window, net_wm_name, 0, 4096, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    found = strstr((char*)data, text) != NULL;
    XFree(data);
  }
  return found;
}

static int close_windows_of(Display* display, long pid) {
  Window root = DefaultRootWindow(display), parent, *children = NULL;
  unsigned int count = 0;
  int closed = 0;
  Atom wm_pid = XInternAtom(display, "_NET_WM_PID", False);
  Atom wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom wm_delete = XInternAtom(display, "WM_DELETE_WINDOW", False);
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count; ++i) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = NULL;
    if (XGetWindowProperty(display, children[i], wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) != Success ||
        !data)
      continue;
    long owner = items ? (long)*(unsigned long*)data : 0;
    XFree(data);
    if (owner != pid) continue;
    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = children[i];
    event.xclient.message_type = wm_protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)wm_delete;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, children[i], False, NoEventMask, &event);
    ++closed;
  }
  if (children) XFree(children);
  XSync(display, False);
  return closed;
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--close") == 0) {
    Display* display = XOpenDisplay(NULL);
    if (!display) return 2;
    int closed = close_windows_of(display, atol(argv[2]));
    XCloseDisplay(display);
    return closed ? 0 : 1;
  }
  if (argc < 4) {
    fprintf(stderr, "usage: titlewatch TIMEOUT_MS TEXT PROGRAM [ARG...]\n");
    return 2;
  }
  double timeout = atof(argv[1]);
  const char* text = argv[2];
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "titlewatch: no display\n");
    return 2;
  }
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  double start;
  pid_t pid = 0;
  if (strcmp(argv[3], "--click") == 0 && argc == 6) {
    int screen = DefaultScreen(display);
    XTestFakeMotionEvent(display, screen, atoi(argv[4]), atoi(argv[5]), CurrentTime);
    XSync(display, False);
    /* A user's pointer rests on the button before the click: the program has drawn the hover. */
    usleep(300000);
    start = now_ms();
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
  } else {
    start = now_ms();
    pid = fork();
    if (pid == 0) {
      /* The program must not hold our standard output: the caller reads it to its end. */
      int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      setsid();
      execvp(argv[3], argv + 3);
      _exit(127);
    }
  }
  int fd = ConnectionNumber(display);
  while (now_ms() - start < timeout) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      Window window = 0;
      if (event.type == CreateNotify) {
        window = event.xcreatewindow.window;
        XSelectInput(display, window, PropertyChangeMask);
        XSync(display, False);
      } else if (event.type == PropertyNotify) {
        window = event.xproperty.window;
      } else if (event.type == MapNotify) {
        window = event.xmap.window;
      }
      if (window && title_matches(display, window, text)) {
        printf("%.1f %d\n", now_ms() - start, (int)pid);
        return 0;
      }
    }
    struct pollfd p = {fd, POLLIN, 0};
    poll(&p, 1, 50);
  }
  fprintf(stderr, "titlewatch: no window titled \"%s\" within %.0f ms\n", text, timeout);
  printf("-1 %d\n", (int)pid);
  return 1;
}
