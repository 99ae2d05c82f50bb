// Whether a window draws with the GPU, and keeping the system's OpenGL stack out of the processes
// of a window that does not.
#pragma once

// True where a GPU render node exists, unless QUORVANE_HARDWARE_ACCELERATION=on|off says
// otherwise: where the only GL renderer is software, acceleration costs memory and start-up time.
bool UseHardwareAcceleration();

// Without acceleration nothing a window draws needs OpenGL, yet GTK (choosing its visuals) and the
// engine (looking for a GPU to hand buffers through) each load the system's GL stack on the way:
// with a software renderer that is tens of MiB of relocated code in every process and about a
// tenth of a second of start-up. This tells both to skip it, through the variables they read, while
// it lives; a variable the user set stays as the user set it. GTK reads its variable only while it
// opens the display, so it is taken back when this ends, and programs started later never see it;
// the engine's stay, for the web processes started later. A page that asks for WebGL still gets the
// engine's GL, loaded then.
class SoftwareDrawingStartup {
 public:
  explicit SoftwareDrawingStartup(bool hardwareAcceleration);
  ~SoftwareDrawingStartup();
  SoftwareDrawingStartup(const SoftwareDrawingStartup&) = delete;
  SoftwareDrawingStartup& operator=(const SoftwareDrawingStartup&) = delete;

 private:
  bool m_setGtkVariable = false;
};
