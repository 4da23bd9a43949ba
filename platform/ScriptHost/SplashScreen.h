#pragma once

namespace platform {

// The launch image over the key window, from launch until the script layer hides it. Main thread.
class SplashScreen {
 public:
  // Covers the key window; logged and skipped without one.
  static void show();
  static void hide();
  static bool isVisible();
};

// Covers the window until the script layer hides the splash screen.
inline void showSplashScreen() { SplashScreen::show(); }

}  // namespace platform
